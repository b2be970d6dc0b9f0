/*
 * Models the cells of a NAND chip, storing just the pages that hold something. A page without
 * storage reads as erased, and a block marked zeroed reads as 0x00 whatever it stores. Program can
 * turn bits from 1 to 0 but not back; Erase drops a block's pages and its zeroed mark. Injected
 * faults make programs, erases or ID reads go wrong and flip bits on the way out, while OTP pages
 * live in a map of their own, apart from those faults.
 */
#include "sim/NandChip.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>

namespace sim {
namespace {

// All bytes are equal when each equals its neighbour; memcmp is far quicker than a loop.
bool AllErased(ConstBytes bytes) {
    // Empty counts as erased, which IsErased relies on for pages that were never stored.
    return bytes.empty() ||
           (bytes[0] == kErased && std::memcmp(bytes.data(), bytes.data() + 1, bytes.size() - 1) == 0);
}

void ClearBits(Bytes cells, ConstBytes bytes) {
    std::ranges::transform(cells, bytes, cells.begin(), std::bit_and<>());
}

}  // namespace

NandChip::NandChip(ChipModel model, std::shared_ptr<PagePool> pool)
    : m_model(std::move(model)),
      m_pool(std::move(pool)),
      m_blank_page(m_model.PageBytes(), kErased),
      m_blocks(m_model.blocks) {
    for (const DieModel& die : m_model.dies) m_dies.emplace_back(*this, die);
}

void NandChip::MakeFactoryBad(uint32_t block, BadBlockForm form, uint32_t seed) {
    m_blocks.at(block) = {.factory_bad = true, .zeroed = form == BadBlockForm::kZeroed, .pages = {}};
    if (form == BadBlockForm::kZeroed) return;
    const bool random = form == BadBlockForm::kMarkOverRandom;
    // The same seed and block give the same contents again, while the product makes blocks under
    // one seed differ.
    std::mt19937_64 engine(seed ^ (block * 0x9E3779B97F4A7C15U));
    // Whole words of random bits at a time: a large device has many bad blocks to fill.
    std::vector<uint64_t> words((m_model.PageBytes() + 7) / 8);
    std::vector<uint8_t> bytes(m_model.PageBytes());
    for (uint32_t page = 0; page < m_model.pages_per_block; ++page) {
        const bool marked = std::ranges::count(m_model.mark.pages, page) > 0;
        // A page left out here has no storage and so reads as erased.
        if (!random && !marked) continue;
        std::ranges::fill(bytes, kErased);
        if (random) {
            std::ranges::generate(words, engine);
            std::memcpy(bytes.data(), words.data(), bytes.size());
        }
        // The mark goes in after the random fill, which would otherwise overwrite it.
        if (marked) {
            for (const uint32_t at : m_model.mark.bytes) bytes.at(at) = 0x00;
        }
        Store({block, page}, bytes);
    }
}

// An empty result means nothing is stored there. Otherwise the span looks into the page held by
// the slot, so do not keep it across a Store or Erase of that page.
ConstBytes NandChip::StoredPage(PageNumber at) const {
    const Block& block = m_blocks.at(at.block);
    if (block.pages.empty() || !block.pages.at(at.page)) return {};
    return *block.pages[at.page];
}

// What `bytes` does not reach is erased.
void NandChip::Store(PageNumber at, ConstBytes bytes) {
    auto& pages = m_blocks.at(at.block).pages;
    // The first store in a block makes empty slots for its pages; later ones leave the size as it
    // is.
    pages.resize(m_model.pages_per_block);
    if (bytes.size() == m_model.PageBytes()) {
        pages.at(at.page) = m_pool->Intern(bytes);
        return;
    }
    std::vector<uint8_t> cells(m_model.PageBytes(), kErased);
    std::copy_n(bytes.begin(), std::min(bytes.size(), cells.size()), cells.begin());
    pages.at(at.page) = m_pool->Intern(cells);
}

void NandChip::SetPage(PageNumber at, ConstBytes bytes) {
    // Erased contents need storing just where they must replace a stored page. Unlike Program,
    // this can turn bits back to 1.
    if (!AllErased(bytes) || !StoredPage(at).empty()) Store(at, bytes);
}

void NandChip::SetByte(PageNumber at, uint32_t byte, uint8_t value) {
    std::vector<uint8_t> page = Page(at.block, at.page);
    page.at(byte) = value;
    SetPage(at, page);
}

void NandChip::CopyCells(PageNumber at, Bytes to) const {
    const ConstBytes stored = StoredPage(at);
    // StoredPage has already checked the block number, so plain indexing will do. `to` may be at
    // most one page long.
    if (m_blocks[at.block].zeroed) {
        std::ranges::fill(to, 0x00);
    } else {
        std::memcpy(to.data(), stored.empty() ? m_blank_page.data() : stored.data(), to.size());
    }
}

std::vector<uint8_t> NandChip::Page(uint32_t block, uint32_t page) const {
    std::vector<uint8_t> bytes(m_model.PageBytes());
    CopyCells({block, page}, bytes);
    return bytes;
}

std::vector<uint8_t> NandChip::OtpPage(uint32_t block, uint32_t page) const {
    const auto found = m_otp.find({block, page});
    return found != m_otp.end() ? found->second : std::vector<uint8_t>(m_model.PageBytes(), kErased);
}

bool NandChip::IsErased(uint32_t block) const {
    const Block& cells = m_blocks.at(block);
    for (uint32_t page = 0; page < cells.pages.size(); ++page) {
        if (!AllErased(StoredPage({block, page}))) return false;
    }
    return !cells.zeroed;
}

bool NandChip::SameContents(const NandChip& other) const {
    for (uint32_t block = 0; block < m_model.blocks; ++block) {
        if (IsErased(block) && other.IsErased(block)) continue;
        for (uint32_t page = 0; page < m_model.pages_per_block; ++page) {
            if (Page(block, page) != other.Page(block, page)) return false;
        }
    }
    return m_otp == other.m_otp;
}

void NandChip::Load(PageNumber at, bool otp, Bytes to) const {
    if (otp) {
        std::ranges::copy(OtpPage(at.block, at.page), to.begin());
        return;
    }
    CopyCells(at, to);
    // Flips touch the copy going out, not the cells, so Page and SameContents do not show them. A
    // flip of bit 3 turns 0xFF into 0xF7, and a second flip of the same bit would undo it.
    for (const FlippedBit& flip : faults.flipped_bits) {
        if (flip.block == at.block && flip.page == at.page && flip.byte < to.size())
            to[flip.byte] ^= 1U << flip.bit;
    }
}

bool NandChip::Program(PageNumber at, bool otp, ConstBytes bytes) {
    ++programs;
    if (otp) {
        // A first program starts from an erased page; later ones clear further bits in it.
        ClearBits(m_otp.try_emplace(at, bytes.size(), kErased).first->second, bytes);
        return true;
    }
    if (faults.fail_program.contains(at.block)) return false;
    // Programming 0xFF clears no bit, so it is not recorded as misuse of a bad block or as a
    // second program.
    if (AllErased(bytes)) return true;
    // Has to come before the zeroed check, or writes to a zeroed bad block would go unrecorded.
    if (m_blocks[at.block].factory_bad) programmed_while_bad.insert(at);
    if (m_blocks[at.block].zeroed) return true;

    if (const ConstBytes stored = StoredPage(at); stored.empty()) {
        Store(at, bytes);
    } else if (!std::ranges::equal(stored, bytes)) {
        // A bad block comes with its own contents; writing it is mistreatment enough.
        if (!m_blocks[at.block].factory_bad) programmed_twice.insert(at);
        std::vector<uint8_t> cells(stored.begin(), stored.end());
        // A cell holding 0xF0 that is programmed with 0x3C ends as 0x30.
        ClearBits(cells, bytes);
        Store(at, cells);
    }
    return true;
}

bool NandChip::Erase(uint32_t block) {
    if (faults.fail_erase.contains(block)) return false;
    // A zeroed bad block reads as erased from here on, but it stays factory_bad, so later programs
    // of it are still recorded.
    m_blocks[block].zeroed = false;
    m_blocks[block].pages.clear();
    return true;
}

bool NandChip::AnswersWrongId() {
    ++m_id_reads;
    // Counts from 1: with wrong_id_from 3, two reads answer correctly and the third and later ones
    // do not.
    return faults.wrong_id_from && m_id_reads >= *faults.wrong_id_from;
}

}  // namespace sim
