/*
 * Turns a TOML job file into a JobFile and stops at the first thing it cannot accept, with an
 * UnusableJob that names the file and the key. Value pairs a node with its key path, and the Read
 * functions walk down from the top table through it, so that absent keys need no special handling
 * on the way. The geometry is read before the settings, host and sockets, because it sets the
 * limits for their numbers. Image and contents files are only checked for size here; their paths
 * go into the result for later loading.
 */
#include "cli/JobFile.h"

#include <algorithm>

#include "cli/Settings.h"
#include "cli/Toml.h"

namespace cli {
namespace {

// A failure report has 20 bits for the block and 12 for the page; a row address has 24.
constexpr uint32_t kMostBlocks = 1U << 20;
constexpr uint32_t kMostPagesPerBlock = 1U << 12;
constexpr uint32_t kMostPages = 1U << 24;
constexpr uint32_t kLargestArea = 8192;
constexpr uint32_t kLargestNumber = 0xFFFFFFFF;
constexpr uint64_t kLargestJobFile = 16U << 20;
constexpr uint32_t kMostWaitStates = 15;
constexpr uint32_t kMostBusyPolls = 10000000;

// A value of the file, or the place of one that is absent.
class Value {
public:
    // Holds the path by reference and the node by pointer, so both the path and the parsed
    // document must outlive the Value.
    Value(const std::filesystem::path& file, std::string key, const toml::node* node)
        : m_file(file), m_key(std::move(key)), m_node(node) {}

    // Tells only whether the key is present. A value of the wrong type counts as present and is
    // refused by the method that reads it.
    explicit operator bool() const { return m_node != nullptr; }

    [[noreturn]] void Expected(const std::string& what) const { Refuse("expected " + what); }

    [[noreturn]] void Refuse(const std::string& why) const { throw UnusableJob(Origin() + ": " + why); }

    // For a mandatory value: an absent one is refused with the same message as one out of range.
    // Optional is the variant that accepts absence.
    uint32_t Number(uint32_t least, uint32_t most, uint32_t step = 1) const {
        const auto number = Exactly<int64_t>();
        // Compared as 64-bit signed numbers, so -1 falls below the least and 4294967296 above the
        // most before the result is narrowed to 32 bits. With a least of 8, a most of 16 and a
        // step of 8, only 8 and 16 pass.
        if (number && *number >= least && *number <= most && *number % step == 0) return *number;
        Expected((step == 1 ? "a number" : "a multiple of " + std::to_string(step)) + " from " +
                 std::to_string(least) + " to " + std::to_string(most));
    }

    // Leaves the default when the value is absent.
    void Optional(uint32_t& to, uint32_t least, uint32_t most, uint32_t step = 1) const {
        if (*this) to = Number(least, most, step);
    }

    bool Flag() const {
        if (const auto flag = Exactly<bool>()) return *flag;
        Expected("true or false");
    }

    // Answers the index.
    size_t OneOf(std::span<const char* const> words) const {
        // Several callers cast the index to an enum, so the order of the words must be that of the
        // enumerators.
        const auto found = std::ranges::find(words, Exactly<std::string>().value_or(""));
        if (found != words.end()) return found - words.begin();
        Expected("one of " + Listed(words));
    }

    InputFile File() const {
        const auto name = Exactly<std::string>();
        // A zero byte inside the name would end the path early when it is passed on as a C string.
        if (!name || name->find('\0') != std::string::npos) Expected("a file name");
        // Relative to the job file's folder, not the working directory: "chip.bin" in /jobs/a.toml
        // becomes /jobs/chip.bin. An absolute name replaces the folder altogether.
        return {m_file.parent_path() / *name, Origin()};
    }

    bool IsArray() const { return m_node != nullptr && m_node->is_array(); }

    // None when the value is absent.
    std::vector<Value> Elements(const char* what) const {
        if (!*this) return {};
        if (!IsArray()) Expected(what);
        std::vector<Value> elements;
        // The size before each insertion is the element's index, so messages name entries as in
        // "socket[0]".
        for (const toml::node& node : *m_node->as_array())
            elements.emplace_back(m_file, m_key + "[" + std::to_string(elements.size()) + "]", &node);
        return elements;
    }

    // An absent table has no keys, but a value that is no table is refused. As AllowOnly goes
    // through here, calling it first also checks the type of the table.
    std::vector<std::string> Keys() const {
        if (!*this) return {};
        if (!m_node->is_table()) Expected("a table");
        std::vector<std::string> keys;
        for (const auto& entry : *m_node->as_table()) keys.emplace_back(entry.first.str());
        return keys;
    }

    void AllowOnly(std::initializer_list<const char*> known) const {
        for (const std::string& key : Keys()) {
            // Indexed once more only to get the full path for the message, such as "board.pin" for
            // a misspelt "pins".
            if (std::ranges::find(known, key) == known.end())
                throw UnusableJob((*this)[key].Origin() + ": unknown key; expected one of " + Listed(known));
        }
    }

    // Can be chained without checks: below an absent value, or one that is no table, the answer is
    // an absent Value that still knows its full key. The top table has an empty key, so that its
    // entries start without a dot.
    Value operator[](const std::string& key) const {
        const toml::table* table = m_node != nullptr ? m_node->as_table() : nullptr;
        return {m_file, m_key.empty() ? key : m_key + "." + key,
                table != nullptr ? table->get(key) : nullptr};
    }

private:
    template <class T>
    std::optional<T> Exactly() const {
        // value_exact converts nothing: 1.0 is no integer and 1 is no flag.
        return m_node != nullptr ? m_node->value_exact<T>() : std::nullopt;
    }

    static std::string Listed(std::span<const char* const> words) {
        std::string list;
        for (const char* word : words) list += (list.empty() ? "\"" : ", \"") + std::string(word) + "\"";
        return list;
    }

    std::string Origin() const { return m_file.string() + ": " + m_key; }

    const std::filesystem::path& m_file;
    std::string m_key;
    const toml::node* m_node;
};

toml::table Parse(const std::filesystem::path& path) {
    const std::vector<uint8_t> text = ReadFile({path, path.string()}, kLargestJobFile, "a job file");
    try {
        // The parser gets only the text and does not know the file's name, so the handler below
        // adds the path to the message.
        return toml::parse(std::string(text.begin(), text.end()));
    } catch (const toml::parse_error& error) {
        const toml::source_position at = error.source().begin;
        throw UnusableJob(path.string() + ": line " + std::to_string(at.line) + ", column " +
                          std::to_string(at.column) + ": " + std::string(error.description()));
    }
}

std::vector<sim::Operation> ReadOperations(const Value& list) {
    std::vector<sim::Operation> operations;
    // Order and repeats are kept as listed.
    for (const Value& name : list.Elements("a list of operations"))
        operations.push_back(static_cast<sim::Operation>(name.OneOf(sim::kOperationNames)));
    // A job that does nothing would have every socket pass.
    if (operations.empty()) list.Expected("at least one operation");
    return operations;
}

sim::Board ReadBoard(const Value& table) {
    table.AllowOnly({"fpga", "low_byte_first", "window_blocks", "pins", "controller", "wait_states",
                     "program_polls", "compare_polls"});
    sim::Board board;
    // Replaces the whole FPGA model, so it must come before the poll counts below, which change
    // single fields of it.
    if (table["fpga"] && table["fpga"].OneOf(std::array{"accelerated", "standard"}) == 1)
        board.fpga = sim::FpgaModel::Standard();
    table["controller"].Optional(board.controller, 1, 2);
    table["wait_states"].Optional(board.wait_states, 0, kMostWaitStates);
    // Beyond the module's limits a page times out; much further, a job takes hours.
    table["program_polls"].Optional(board.fpga.program_polls, 0, kMostBusyPolls);
    table["compare_polls"].Optional(board.fpga.compare_polls, 0, kMostBusyPolls);
    if (table["pins"]) {
        // The accepted words are taken from sim::kPinSets, so a set added there is accepted here
        // and appears in the message without a change.
        std::array<const char*, sim::kPinSets.size()> names{};
        std::ranges::transform(sim::kPinSets, names.begin(), &sim::PinSet::name);
        board.pins = names.at(table["pins"].OneOf(names));
    }
    if (table["low_byte_first"]) board.low_byte_first = table["low_byte_first"].Flag();
    table["window_blocks"].Optional(board.window_blocks, 1, kLargestNumber);
    return board;
}

sim::Geometry ReadGeometry(const Value& table) {
    table.AllowOnly({"blocks", "image_blocks", "pages_per_block", "main_bytes", "spare_bytes", "bus_width",
                     "max_bad_blocks"});
    sim::Geometry geometry;
    // Read before the block counts, whose limit depends on it.
    table["pages_per_block"].Optional(geometry.pages_per_block, 2, kMostPagesPerBlock);
    // Both the report's block field and the row address must hold. With 64 pages per block the row
    // address allows 2^24 / 64 = 262144 blocks; with 8 it would allow 2097152, and the report's
    // 1048576 is the limit.
    const uint32_t most_blocks = std::min(kMostBlocks, kMostPages / geometry.pages_per_block);
    table["blocks"].Optional(geometry.blocks, 1, most_blocks);
    if (table["image_blocks"]) geometry.image_blocks = table["image_blocks"].Number(1, most_blocks);
    table["main_bytes"].Optional(geometry.main_bytes, 512, kLargestArea, 512);
    table["spare_bytes"].Optional(geometry.spare_bytes, 16, kLargestArea, 2);
    table["bus_width"].Optional(geometry.bus_width, 8, 16, 8);
    table["max_bad_blocks"].Optional(geometry.max_bad_blocks, 0, kMostBlocks);
    return geometry;
}

// Only the settings that something reads: the module would run without a misspelt one.
const KnownSetting& KnownSettingOf(const std::string& name, const Value& value) {
    // The reference goes to the table entry that FindSetting points at. Refuse does not return, so
    // an unknown name never leaves this function.
    if (const KnownSetting* known = FindSetting(name)) return *known;
    const std::optional<std::string> nearest = NearestSetting(name);
    value.Refuse("unknown setting, which nothing would read" +
                 (nearest ? "; did you mean \"" + *nearest + "\"?" : std::string()));
}

void ReadSettings(const Value& table, const sim::Geometry& geometry, sim::Job& job) {
    for (const std::string& name : table.Keys()) {
        const Value value = table[name];
        const KnownSetting& known = KnownSettingOf(name, value);
        if (known.form == SettingForm::kNumber) {
            // Number would refuse a list as well, but only by naming a range; this tells the user
            // that the setting takes a single number.
            if (value.IsArray()) value.Expected("a number, not a list");
            // The limit may depend on the chip, which is why the geometry must be complete before
            // the settings are read.
            job.settings[name] =
                value.Number(0, known.most != nullptr ? known.most(geometry) : kLargestNumber);
            continue;
        }
        // The entry is created before the bytes are read, so an empty list still puts the setting
        // into the job, with no data.
        std::vector<uint8_t>& bytes = job.data_settings[name];
        for (const Value& byte : value.Elements("a list of bytes")) bytes.push_back(byte.Number(0, 0xFF));
        if (bytes.size() > kMaxSettingDataBytes)
            value.Expected("at most " + std::to_string(kMaxSettingDataBytes) + " bytes");
    }
}

template <class Container>
Container ReadBlocks(const Value& list, const sim::Geometry& geometry) {
    Container blocks;
    // Inserting at the end suits both containers: a vector keeps the order and repeats of the
    // list, a set folds repeats. With 1024 blocks the numbers 0 to 1023 pass; an absent list gives
    // an empty container.
    for (const Value& block : list.Elements("a list of block numbers"))
        blocks.insert(blocks.end(), block.Number(0, geometry.blocks - 1));
    return blocks;
}

sim::FlippedBit ReadFlippedBit(const Value& entry, const sim::Geometry& geometry) {
    constexpr const char* kForm = "[block, page, byte, bit]";
    const std::vector<Value> numbers = entry.Elements(kForm);
    // Must come before the indexing below, which reads four elements unchecked.
    if (numbers.size() != 4) entry.Expected(kForm);
    return {numbers[0].Number(0, geometry.blocks - 1), numbers[1].Number(0, geometry.pages_per_block - 1),
            numbers[2].Number(0, geometry.PageBytes() - 1), numbers[3].Number(0, 7)};
}

sim::SocketJob ReadSocket(const Value& table, const sim::Geometry& geometry) {
    // "contents" is allowed here but read by ReadSockets, which keeps the file apart from the
    // socket's job.
    table.AllowOnly(
        {"number", "bad_blocks", "bad_block_form", "contents", "fail_program", "fail_erase", "flipped_bits"});
    // The number is the one key that a socket must have; the others may be absent.
    sim::SocketJob socket{table["number"].Number(1, kNumSockets),
                          ReadBlocks<std::vector<uint32_t>>(table["bad_blocks"], geometry)};
    if (table["bad_block_form"])
        socket.bad_block_form =
            static_cast<sim::BadBlockForm>(table["bad_block_form"].OneOf(sim::kBadBlockFormNames));
    socket.faults.fail_program = ReadBlocks<std::set<uint32_t>>(table["fail_program"], geometry);
    socket.faults.fail_erase = ReadBlocks<std::set<uint32_t>>(table["fail_erase"], geometry);
    for (const Value& entry : table["flipped_bits"].Elements("a list of [block, page, byte, bit]")) {
        const sim::FlippedBit bit = ReadFlippedBit(entry, geometry);
        // Listed twice, it would be flipped back.
        if (std::ranges::count(socket.faults.flipped_bits, bit) == 0)
            socket.faults.flipped_bits.push_back(bit);
    }
    return socket;
}

using Contents = std::map<uint32_t, InputFile>;

// Reads the sockets of one set and puts their contents files into `contents` under the socket's
// number. It serves the first set and the later ones alike.
std::vector<sim::SocketJob> ReadSockets(const Value& list, const sim::Geometry& geometry,
                                        Contents& contents) {
    std::vector<sim::SocketJob> sockets;
    for (const Value& table : list.Elements("[[socket]] tables")) {
        const sim::SocketJob socket = ReadSocket(table, geometry);
        // Only sockets of the same list are compared, so a later set may use the same number
        // again. It also keeps the emplace below from silently dropping a second file for one
        // number.
        if (std::ranges::count(sockets, socket.number, &sim::SocketJob::number) > 0) {
            table["number"].Expected("each socket only once, but " + std::to_string(socket.number) +
                                     " is listed twice");
        }
        // Checked here, with the job, so that a contents file that cannot be read refuses the job before
        // any earlier result is cleared or any set is run.
        if (table["contents"]) {
            const InputFile chip = table["contents"].File();
            // The same limit that LoadChip applies to a chip of this geometry. A shorter file is
            // accepted.
            CheckFile(chip, geometry.blocks * geometry.BlockBytes(), "the chip's size");
            contents.emplace(socket.number, chip);
        }
        sockets.push_back(socket);
    }
    // An absent list ends up here too, since it has no elements.
    if (sockets.empty()) list.Expected("at least one [[socket]] table");
    return sockets;
}

// The second and third set of chips.
void ReadLaterSets(const Value& list, const sim::Geometry& geometry, JobFile& file) {
    constexpr size_t kMostLaterSets = 2;
    const std::vector<Value> sets = list.Elements("[[set]] tables");
    // With the job's own sockets as the first set, two more make three at most.
    if (sets.size() > kMostLaterSets)
        list.Expected("at most " + std::to_string(kMostLaterSets) + " [[set]] tables");
    for (const Value& set : sets) {
        set.AllowOnly({"socket"});
        // Each set adds one entry to later_sets and one to later_contents, even when no socket
        // names a contents file, so that the same index means the same set in both.
        file.job.later_sets.push_back(
            ReadSockets(set["socket"], geometry, file.later_contents.emplace_back()));
    }
}

// Takes the board as well, because work_space_blocks stands in the host table but is stored in the
// board.
sim::HostPolicy ReadHost(const Value& table, const sim::Geometry& geometry, sim::Board& board) {
    table.AllowOnly({"failure_answer", "switch_off", "work_space_blocks", "failing_allocation", "stop_in",
                     "stop_at_block", "erase_deselected", "program_deselected"});
    sim::HostPolicy host;
    if (table["failure_answer"])
        host.failure_answer =
            static_cast<sim::FailureAnswer>(table["failure_answer"].OneOf(sim::kFailureAnswerNames));
    if (table["switch_off"])
        host.switch_off = static_cast<sim::SwitchOff>(table["switch_off"].OneOf(sim::kSwitchOffNames));
    table["work_space_blocks"].Optional(board.work_space_blocks, 0, kLargestNumber);
    if (table["failing_allocation"])
        host.failing_allocation = table["failing_allocation"].Number(1, kLargestNumber);
    if (table["stop_in"])
        host.stop_in = static_cast<sim::Operation>(table["stop_in"].OneOf(sim::kOperationNames));
    // A block to stop at means nothing without the operation to stop in, so it is refused instead
    // of ignored.
    if (table["stop_at_block"] && !host.stop_in) table["stop_at_block"].Expected("stop_in beside it");
    table["stop_at_block"].Optional(host.stop_at_block, 0, geometry.blocks - 1);
    host.deselected[BLOCK_SEL_ERASE] = ReadBlocks<std::vector<uint32_t>>(table["erase_deselected"], geometry);
    host.deselected[BLOCK_SEL_PROG] =
        ReadBlocks<std::vector<uint32_t>>(table["program_deselected"], geometry);
    return host;
}

// A read supplies the image for whatever follows it.
bool NeedsImage(const std::vector<sim::Operation>& operations) {
    using enum sim::Operation;
    // Finds the earliest of the three in the job's order, not in the order of the array. Read then
    // verify needs no image, program then verify does, and a job with none of the three needs
    // none.
    const auto first = std::ranges::find_first_of(operations, std::array{kRead, kProgram, kVerify});
    return first != operations.end() && *first != kRead;
}

}  // namespace

JobFile ReadJobFile(const std::filesystem::path& path) {
    // Must stay alive until the end of the function, as the Values below point into it. The
    // JobFile returned holds copies only.
    const toml::table document = Parse(path);
    const Value top(path, "", &document);
    top.AllowOnly({"image", "operations", "board", "host", "device", "settings", "socket", "set"});

    JobFile file;
    sim::Job& job = file.job;
    // Without the key the job keeps its default operations, and NeedsImage below judges those.
    if (top["operations"]) job.operations = ReadOperations(top["operations"]);
    job.board = ReadBoard(top["board"]);
    const sim::Geometry geometry = ReadGeometry(top["device"]);
    // The limits below need a geometry in either case, but the job gets one only if the file
    // describes a device.
    if (top["device"]) job.device = geometry;
    ReadSettings(top["settings"], geometry, job);
    // Must follow ReadBoard, whose result replaces the whole board and would wipe out the work
    // space set here.
    job.host = ReadHost(top["host"], geometry, job.board);
    job.sockets = ReadSockets(top["socket"], geometry, file.contents);
    ReadLaterSets(top["set"], geometry, file);
    // An image that is given is checked even if no operation needs it. One that is needed but
    // absent is refused by File(), under the key "image".
    if (top["image"] || NeedsImage(job.operations)) {
        const InputFile image = top["image"].File();
        const uint64_t limit = geometry.ImageBlocks() * geometry.BlockBytes();
        file.image = ImageFile{image, limit, CheckFile(image, limit, "image_blocks")};
    }
    return file;
}

}  // namespace cli
