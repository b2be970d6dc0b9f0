# `make run` and `make test` install the Debian packages they lack, then build. CMake does the rest.
PRESETS := release asan powerpc module
JOBS ?= $(shell nproc)

RUN_PACKAGES := g++ cmake ninja-build python3 libcli11-dev libtomlplusplus-dev libgtest-dev libbenchmark-dev
TEST_PACKAGES := $(RUN_PACKAGES) g++-powerpc-linux-gnu qemu-user googletest

.PHONY: run test bench record-trace mutants format check-format tidy clean $(PRESETS:%=test-%)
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
	@scripts/install-packages $(RUN_PACKAGES) valgrind g++-powerpc-linux-gnu qemu-user
	cmake --preset release --log-level=WARNING
	cmake --build --preset release -j $(JOBS) --target gangnand gangnand_benchmarks
	cmake --preset module --log-level=WARNING
	cmake --build --preset module -j $(JOBS) --target check_code_costs
	JOBS=$(JOBS) python3 benchmarks/figures.py build/release build/module

# The register accesses that the trace test expects, recorded anew. Only on purpose, with the reason
# in the commit message.
record-trace:
	@scripts/install-packages $(TEST_PACKAGES)
	cmake --preset release --log-level=WARNING
	cmake --build --preset release -j $(JOBS) --target system_tests
	GANGNAND_RECORD_TRACE=1 build/release/tests/system_tests --gtest_filter=RegisterTrace.Record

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
