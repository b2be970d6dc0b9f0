#include "bbm/HostServices.h"

#include "platform/LM_Phapi.h"
#include "platform/Text.h"

namespace {

bool PostAndReport(uint32_t socket, const SocketFailure& failure, const std::string& reason) {
    Host().EvtLogPost(reason.c_str());
    return Host().MisCompare(failure.op, SocketBit(socket), failure.address, failure.data) == 0;
}

void SetSelection(uint32_t first, uint32_t end, bool on) {
    for (uint32_t block = first; block < end; ++block) Host().BlockSelSet(BLOCK_SEL_PROG, block, on);
}

}  // namespace

bool TakesPart(uint32_t socket) {
    return HasSocket(ActiveDUTMaskGet(), socket);
}

bool ReportSocket(uint32_t socket, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string reason = FormatArgs(format, args);
    va_end(args);
    return PostAndReport(socket, {}, reason);
}

bool ReportSocket(uint32_t socket, const SocketFailure& failure, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string reason = FormatArgs(format, args);
    va_end(args);
    return PostAndReport(socket, failure, reason);
}

bool IsSelected(uint32_t logical) {
    return Host().BlockSelGet(BLOCK_SEL_PROG, logical);
}

void SelectBlocks(uint32_t first, uint32_t end) {
    SetSelection(first, end, true);
}

void DeselectBlocks(uint32_t first, uint32_t end) {
    SetSelection(first, end, false);
}

void RaisePastDevice(ErrorSite site, uint32_t socket, uint32_t logical, uint32_t physical,
                     uint32_t dev_blocks) {
    Raise(ERR_ADDRESS_RANGE, site,
          "Image block %u would go to block %u of Skt%u, past the device's %u blocks: the layout needs "
          "fewer blocks",
          logical, physical, OperatorNumber(socket), dev_blocks);
}

void RaiseOutsideLayout(ErrorSite site, uint32_t logical, uint32_t page, uint32_t blocks, uint32_t pages) {
    Raise(ERR_ADDRESS_RANGE, site,
          "Block %u, page %u is asked for, but the layout has %u blocks of %u pages: the image and the "
          "device must have the sizes of the job",
          logical, page, blocks, pages);
}

void RaiseOutsideWindow(ErrorSite site, uint32_t logical, uint32_t page) {
    Raise(ERR_ADDRESS_RANGE, site,
          "Block %u, page %u lies outside the part of the image that came with the request: the host must "
          "hand over whole blocks",
          logical, page);
}

Bytes WindowBytes(const ImagePageInfo& img, uint64_t offset, uint32_t length) {
    if (img.buf_p == nullptr || img.buf_last_p < img.buf_p || offset < img.buf_img_offset) return {};
    const Bytes window(img.buf_p, img.buf_last_p + 1);
    const uint64_t start = offset - img.buf_img_offset;
    return start <= window.size() && length <= window.size() - start ? window.subspan(start, length)
                                                                     : Bytes();
}

bool TryReadImage(uint64_t offset, Bytes to) {
    uint8_t* delivered = to.data();
    if (Host().ImageBufGet(offset, &delivered, to.size()) < to.size()) return false;
    // The host may answer with a pointer to a buffer of its own.
    if (delivered != to.data()) std::copy_n(delivered, to.size(), to.begin());
    return true;
}

void ReadImage(uint64_t offset, Bytes to, ErrorSite site) {
    if (TryReadImage(offset, to)) return;
    Raise(ERR_ALG_CONFIG, site, "The image is too short: this scheme reads %u bytes at offset %llu",
          static_cast<uint32_t>(to.size()), static_cast<unsigned long long>(offset));
}

Bytes WholeWorkSpace() {
    uint8_t* base = nullptr;
    const uint32_t size = Host().WorkSpaceGet(&base);
    return base != nullptr ? Bytes(base, size) : Bytes();
}

Bytes WorkSpace(uint64_t bytes, ErrorSite site) {
    const Bytes whole = WholeWorkSpace();
    if (bytes > whole.size()) {
        Raise(ERR_WORKSPACE_SIZE, site, "The host's work space has %u bytes; this scheme needs %llu",
              static_cast<uint32_t>(whole.size()), static_cast<unsigned long long>(bytes));
    }
    return whole.first(bytes);
}
