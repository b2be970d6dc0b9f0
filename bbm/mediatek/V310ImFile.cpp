#include "bbm/mediatek/V310ImFile.h"

#include <algorithm>
#include <cstdarg>

#include "bbm/Fields.h"
#include "bbm/HostServices.h"
#include "platform/Text.h"

namespace v310 {
namespace {

constexpr Le16 kPageBytes{0};
constexpr Le16 kBlockKb{2};
constexpr U8 kIoWidth{8};
constexpr Le24 kFeatureSet{9};
constexpr Le16 kFdmVersion{12};
constexpr Le16 kEccVersion{14};
constexpr Le32 kImexVersion{16};
constexpr Le32 kBootTable{32};
constexpr Le32 kImageTable{36};
constexpr Le32 kCtrlInfo{40};
constexpr Le16 kBootCount{44};
constexpr Le16 kImageCount{46};

constexpr uint32_t kEntryBytes = 16;
constexpr Le32 kEntryStart{0};
constexpr Le32 kEntryCount{4};
constexpr Le32 kEntryFlags{8};
constexpr Le32 kEntryReserve{12};

constexpr Le32 kWord{0};  // W0 to W11 of a disk record

// The IM file has a fault the user must mend: the event log tells which, the error what it is.
[[noreturn, gnu::format(printf, 2, 3)]] void ImFileError(ErrorSite site, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string detail = FormatArgs(format, args);
    va_end(args);
    Post("%s", detail.c_str());
    Raise(ERR_ALG_CONFIG, site, "IM File Error.\n");
}

[[noreturn]] void InvalidRead(ErrorSite site = {__builtin_LINE(), __builtin_FILE()}) {
    Raise(ERR_ALG_CONFIG, site, "Invalid parameter for GetImageData.\n");
}

void ReadPiece(uint64_t offset, Bytes piece) {
    if (!TryReadImage(offset, piece)) Raise(ERR_ALG_CONFIG, __LINE__, "Size unmatch.\n");
}

uint32_t Word(ConstBytes words, uint32_t index) {
    return kWord.At(index).Get(words);
}

ImHeader ParseHeader(ConstBytes bytes) {
    return {.page_bytes = kPageBytes.Get(bytes),
            .block_kb = kBlockKb.Get(bytes),
            .io_width = kIoWidth.Get(bytes),
            .feature_set = kFeatureSet.Get(bytes),
            .fdm_version = kFdmVersion.Get(bytes),
            .ecc_version = kEccVersion.Get(bytes),
            .imex_version = kImexVersion.Get(bytes),
            .boot_table = kBootTable.Get(bytes),
            .image_table = kImageTable.Get(bytes),
            .ctrl_info = kCtrlInfo.Get(bytes),
            .boot_count = kBootCount.Get(bytes),
            .image_count = kImageCount.Get(bytes)};
}

ImHeader ReadHeader(const ImGeometry& geometry) {
    std::array<uint8_t, kRecordBytes> bytes{};
    GetImageData(geometry, 0, bytes, true);
    const ImHeader header = ParseHeader(bytes);
    DebugPrint("BBMgr_MTK_WCT_V310::Initialize() pageSize %d fdmVer %d \n", header.page_bytes,
               header.fdm_version);
    return header;
}

void CheckHeader(const ImHeader& header, const ImGeometry& geometry) {
    if (header.feature_set != 0 || header.fdm_version != 0x500 || header.ecc_version != 3 ||
        header.imex_version != 1) {
        DebugPrint("IM File is not supported. FeatureSet 0x%X FDMVer 0x%X ECCVer 0x%X IMEXVer 0x%X\n",
                   header.feature_set, header.fdm_version, header.ecc_version, header.imex_version);
        Raise(ERR_ALG_CONFIG, __LINE__, "IM File is not supported");
    }
    const uint32_t block_kb = geometry.pages_per_blk * geometry.main_bytes >> 10;
    if (header.block_kb != block_kb || header.page_bytes != geometry.main_bytes ||
        header.io_width != geometry.data_width) {
        DebugPrint("IM File is unmatch with device. blockSize 0x%X pageSize 0x%X ECCVer 0x%X ioWidth 0x%X\n",
                   header.block_kb, header.page_bytes, header.ecc_version, header.io_width);
        Raise(ERR_ALG_CONFIG, __LINE__, "IM File is unmatch with device");
    }
    if (header.boot_count > kMostBootImages) {
        ImFileError(__LINE__, "The IM file lists %u boot images; at most %u fit the boot layout page",
                    header.boot_count, kMostBootImages);
    }
}

std::vector<tImage> ReadImageTable(const ImGeometry& geometry, uint64_t offset, uint32_t count) {
    std::vector<tImage> images(count);
    if (count == 0) return images;
    std::vector<uint8_t> bytes(size_t{count} * kEntryBytes);
    GetImageData(geometry, offset, bytes, true);
    for (uint32_t i = 0; i < count; ++i) {
        const ConstBytes entry = ConstSlice(bytes, uint64_t{i} * kEntryBytes, kEntryBytes);
        images[i] = {kEntryStart.Get(entry), kEntryCount.Get(entry), kEntryFlags.Get(entry),
                     kEntryReserve.Get(entry)};
    }
    return images;
}

// The code images come first; the entry with kFirstFs and all behind it are file systems.
void SplitCodeAndFs(ImFile& file) {
    const auto first_fs =
        std::ranges::find_if(file.code, [](const tImage& image) { return image.Has(kFirstFs); });
    file.fs.assign(first_fs, file.code.end());
    file.code.erase(first_fs, file.code.end());
    DebugPrint("BBMgr_MTK_WCT_V310::Initialize() m_codeImageCnt %d m_fsImageCnt %d \n",
               static_cast<uint32_t>(file.code.size()), static_cast<uint32_t>(file.fs.size()));
    if (file.code.size() > kMostCodeImages) {
        ImFileError(__LINE__, "The IM file lists %u code images; at most %u fit the list page",
                    static_cast<uint32_t>(file.code.size()), kMostCodeImages);
    }
}

// Read as u32 numbers, in place.
void ReadWords(const ImGeometry& geometry, uint64_t offset, std::span<uint32_t> words) {
    const Bytes bytes(reinterpret_cast<uint8_t*>(words.data()), words.size_bytes());
    GetImageData(geometry, offset, bytes, true);
    for (size_t i = 0; i < words.size(); ++i) words[i] = kWord.At(i).Get(bytes);
}

HostBuffer<uint32_t> ReadControlInfo(const ImGeometry& geometry, uint64_t offset) {
    std::array<uint32_t, 1> size{};
    ReadWords(geometry, offset, size);
    DebugPrint("BBMgr_MTK_WCT_V310::Initialize() m_ctrlInfo.size %d \n", size[0]);
    // An empty list is a read of nothing, which is refused like any other.
    if (size[0] == 0) InvalidRead();
    RequireOnDevice(geometry, offset + 4, uint64_t{size[0]} * 4, true);
    HostBuffer<uint32_t> list(size[0], 0);
    ReadWords(geometry, offset + 4, list);
    DebugPrint(
        "BBMgr_MTK_WCT_V310::Initialize() m_ctrlInfo.phyBlkIdx[0] 0x%X m_ctrlInfo.phyBlkIdx[461] 0x%X \n",
        list[0], list.size() > 461 ? list[461] : kNoBlock);
    return list;
}

// A B-image may only be the last code image, and a U-image only come with one.
int32_t InitCodeData(const std::vector<tImage>& code) {
    int32_t u_image = -1;
    for (size_t i = 0; i < code.size(); ++i) {
        if (code[i].Has(kBImage) && i + 1 != code.size())
            Raise(ERR_ALG_CONFIG, __LINE__, "B-Image is not the last code image");
        if (code[i].Has(kUImage)) {
            if (!code.back().Has(kBImage))
                Raise(ERR_ALG_CONFIG, __LINE__, "U-Image is not the last code image");
            u_image = static_cast<int32_t>(i);
        }
    }
    return u_image;
}

// Every image on the device, and every page number that the tables hold within 32 bits.
void CheckImages(const ImFile& file, const ImGeometry& geometry) {
    const uint32_t end = std::min(geometry.dev_blocks, geometry.img_blocks);
    const auto check = [&](const std::vector<tImage>& images, const char* kind) {
        for (size_t i = 0; i < images.size(); ++i) {
            if (images[i].End() > end) {
                ImFileError(__LINE__, "%s image %u ends at block %llu; the device and the image hold %u",
                            kind, static_cast<uint32_t>(i), static_cast<unsigned long long>(images[i].End()),
                            end);
            }
        }
    };
    check(file.boot, "Boot");
    check(file.code, "Code");
    check(file.fs, "File-system");

    const uint64_t cursor_most = std::max<uint64_t>(geometry.dev_blocks, file.block_list.size());
    for (const auto* images : {&file.boot, &file.code}) {
        for (const tImage& image : *images) {
            if ((cursor_most + image.count + image.reserve) * geometry.pages_per_blk > UINT32_MAX)
                ImFileError(__LINE__, "A reserve of %u blocks takes page numbers past 32 bits",
                            image.reserve);
        }
    }
    for (size_t j = 1; j < file.code.size(); ++j) {
        const tImage& image = file.code[j];
        if (!image.Has(kMappingTable) && !image.Has(kRotated)) continue;
        const uint64_t pages = (uint64_t{image.count} + kMainBytes / 4 - 1) / (kMainBytes / 4) +
                               (image.Has(kTableFromPage1) ? 1 : 0);
        if (pages > geometry.pages_per_blk) {
            Raise(ERR_ALG_CONFIG, __LINE__,
                  "Code image %u needs %llu pages for its mapping table; a block has %u",
                  static_cast<uint32_t>(j), static_cast<unsigned long long>(pages), geometry.pages_per_blk);
        }
    }
}

// One walk along an FS image's chain of disks, each checked before it counts.
void WalkDisks(ImFile& file, const ImGeometry& geometry, const tImage& image, uint32_t number) {
    const uint64_t block_bytes = geometry.BlockBytes();
    for (uint64_t used = 0; used < image.count;) {
        const uint64_t first = image.start + used;
        const uint64_t at = first * block_bytes;
        std::array<uint8_t, kRecordBytes> record{};
        GetImageData(geometry, at, record, false);
        const uint64_t header_blocks = (uint64_t{Word(record, 7)} + block_bytes - 1) / block_bytes;
        const uint64_t blocks = uint64_t{Word(record, 0)} + header_blocks + Word(record, 3);
        if (blocks == 0)
            ImFileError(__LINE__, "The disk at block %llu has no blocks",
                        static_cast<unsigned long long>(first));
        if (used + blocks > image.count) {
            ImFileError(__LINE__,
                        "The disk at block %llu takes %llu blocks; its file-system image %u has %llu left",
                        static_cast<unsigned long long>(first), static_cast<unsigned long long>(blocks),
                        number, static_cast<unsigned long long>(image.count - used));
        }
        if (Word(record, 3) > Word(record, 2)) {
            ImFileError(__LINE__, "The disk at block %llu has %u data blocks but %u table entries",
                        static_cast<unsigned long long>(first), Word(record, 3), Word(record, 2));
        }
        RequireOnDevice(geometry, at + kRecordBytes, uint64_t{Word(record, 2)} * 4, true);
        file.disks.push_back({.first = static_cast<uint32_t>(first),
                              .unprogrammed = Word(record, 0),
                              .header_blocks = static_cast<uint32_t>(header_blocks),
                              .data_blocks = Word(record, 3),
                              .entries = Word(record, 2),
                              .first_spare = Word(record, 5)});
        used += blocks;
    }
}

// The disks' header blocks and block tables; a table follows its record in main-area data.
void InitFSData(ImFile& file, const ImGeometry& geometry) {
    for (size_t n = 0; n < file.fs.size(); ++n) WalkDisks(file, geometry, file.fs[n], n);
    uint64_t entries = 0;
    for (FsDisk& disk : file.disks) {
        disk.table_at = entries;
        entries += disk.entries;
    }
    file.disk_entries = {entries, 0};
    for (const FsDisk& disk : file.disks) {
        std::fill_n(file.fs_header_blocks.begin() + disk.HeaderStart(), disk.header_blocks, 1);
        if (disk.entries == 0) continue;
        const uint64_t at = uint64_t{disk.first} * geometry.BlockBytes() + kRecordBytes;
        ReadWords(geometry, at, std::span(file.disk_entries.data() + disk.table_at, disk.entries));
    }
}

}  // namespace

uint32_t ImFile::ImagesEnd() const {
    uint64_t end = 0;
    for (const auto* images : {&boot, &code, &fs}) {
        for (const tImage& image : *images) end = std::max(end, image.End());
    }
    return static_cast<uint32_t>(end);
}

void RequireOnDevice(const ImGeometry& geometry, uint64_t offset, uint64_t bytes, bool main_only) {
    const uint64_t device_bytes = geometry.dev_blocks * geometry.BlockBytes();
    if (offset >= device_bytes) InvalidRead();
    if (!main_only) {
        if (bytes > device_bytes - offset) InvalidRead();
        return;
    }
    uint64_t page = offset / geometry.page_bytes;
    uint64_t column = offset % geometry.page_bytes;
    if (column >= geometry.main_bytes) ++page, column = 0;
    const uint64_t last_page = page + (column + std::max<uint64_t>(bytes, 1) - 1) / geometry.main_bytes;
    if (last_page >= uint64_t{geometry.dev_blocks} * geometry.pages_per_blk) InvalidRead();
}

void GetImageData(const ImGeometry& geometry, uint64_t offset, Bytes dst, bool main_only) {
    if (dst.empty()) InvalidRead();
    RequireOnDevice(geometry, offset, dst.size(), main_only);
    if (!main_only) {
        ReadPiece(offset, dst);
    } else {
        uint64_t page = offset / geometry.page_bytes;
        uint64_t column = offset % geometry.page_bytes;
        if (column >= geometry.main_bytes) ++page, column = 0;
        for (size_t done = 0; done < dst.size(); ++page, column = 0) {
            const size_t piece = std::min<uint64_t>(geometry.main_bytes - column, dst.size() - done);
            ReadPiece(page * geometry.page_bytes + column, dst.subspan(done, piece));
            done += piece;
        }
    }
    if (geometry.data_width == 16) SwapPairs(dst);
}

ImFile ReadImFile(const ImGeometry& geometry) {
    ImFile file;
    file.header = ReadHeader(geometry);
    CheckHeader(file.header, geometry);
    file.boot = ReadImageTable(geometry, file.header.boot_table, file.header.boot_count);
    file.code = ReadImageTable(geometry, file.header.image_table, file.header.image_count);
    SplitCodeAndFs(file);
    file.block_list = ReadControlInfo(geometry, file.header.ctrl_info);
    CheckImages(file, geometry);
    if (!file.code.empty()) file.u_image = InitCodeData(file.code);
    file.fs_header_blocks = {geometry.dev_blocks, 0};
    if (!file.fs.empty()) InitFSData(file, geometry);
    return file;
}

}  // namespace v310
