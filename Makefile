# `make run` and `make test` install the Debian packages they lack, then build. CMake does the rest.
PRESETS := release asan powerpc module
JOBS ?= $(shell nproc)

RUN_PACKAGES := g++ cmake ninja-build python3 libcli11-dev libtomlplusplus-dev libgtest-dev libbenchmark-dev
TEST_PACKAGES := $(RUN_PACKAGES) g++-powerpc-linux-gnu qemu-user googletest

.PHONY: run test bench mutants format check-format tidy clean $(PRESETS:%=test-%)
.NOTPARALLEL:

run:
	@scripts/install-packages $(RUN_PACKAGES)
	cmake --preset release --log-level=WARNING
	cmake --build --preset release -j $(JOBS) --target gangnand
	python3 examples/make_images.py
	build/release/gangnand examples/demo.toml

test: $(PRESETS:%=test-%)

$(PRESETS:%=test-%): test-%:
	@scripts/install-packages $(TEST_PACKAGES)
	cmake --preset $* --log-level=WARNING
	cmake --build --preset $* -j $(JOBS)
	ctest --preset $* -j $(JOBS)

bench:
	@scripts/install-packages $(RUN_PACKAGES) valgrind
	cmake --preset release --log-level=WARNING
	cmake --build --preset release -j $(JOBS) --target gangnand gangnand_benchmarks
	python3 benchmarks/figures.py build/release

# Plants faults in the module one at a time and lists those that no release test catches:
# make mutants MUTATE='alg/NANDAPI*.cpp' MUTANTS_ARGS='--count 50 --seed 3'
MUTATE ?= alg/NANDAPI*.cpp
mutants:
	@scripts/install-packages $(TEST_PACKAGES)
	scripts/mutants $(MUTANTS_ARGS) '$(MUTATE)'

format:
	@scripts/install-packages clang-format
	scripts/format

check-format:
	@scripts/install-packages clang-format
	scripts/format --check

tidy:
	@scripts/install-packages $(RUN_PACKAGES) clang-tidy
	cmake --preset release --log-level=WARNING
	run-clang-tidy -quiet -j $(JOBS) -extra-arg=-fconstexpr-steps=100000000 -p build/release '$(CURDIR)/(alg|bbm|cli|platform|sim)/'

clean:
	rm -rf build
