#include "gifcompositor.h"

#include <array>
#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

#include <sys/mman.h>

namespace {

// Pictures are taken from blocks of this size (a larger picture gets a
// mapping of its own). Up to kKeptBlocks blocks no picture uses any more are
// kept for the next pictures: memory the process has touched before costs far
// less to fill than fresh pages.
constexpr size_t kBlockBytes = size_t(256) << 10;
constexpr size_t kKeptBlocks = 16;

} // namespace

struct GifCompositor::Block
{
    uchar *base = nullptr;
    size_t size = 0;
    size_t used = 0;
    std::atomic<int> holders{1}; // the compositor while it takes from it, and each picture

    static std::mutex &keptLock()
    {
        static std::mutex lock;
        return lock;
    }
    static std::vector<Block *> &kept() // under keptLock
    {
        static std::vector<Block *> blocks;
        return blocks;
    }

    // A block of at least bytes: a kept one, or a new mapping (filled in at
    // once: one call instead of a page fault per page). Null when none can be had.
    static Block *take(size_t bytes)
    {
        if (bytes <= kBlockBytes) {
            std::lock_guard<std::mutex> locker(keptLock());
            if (!kept().empty()) {
                Block *block = kept().back();
                kept().pop_back();
                block->used = 0;
                block->holders.store(1, std::memory_order_relaxed);
                return block;
            }
        }
        const size_t size = qMax(bytes, kBlockBytes);
        void *memory = ::mmap(nullptr, size, PROT_READ | PROT_WRITE,
                              MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
        if (memory == MAP_FAILED)
            return nullptr;
        auto *block = new Block;
        block->base = static_cast<uchar *>(memory);
        block->size = size;
        return block;
    }

    static void release(void *info)
    {
        auto *block = static_cast<Block *>(info);
        if (block->holders.fetch_sub(1, std::memory_order_acq_rel) != 1)
            return;
        if (block->size == kBlockBytes) {
            std::lock_guard<std::mutex> locker(keptLock());
            if (kept().size() < kKeptBlocks) {
                kept().push_back(block);
                return;
            }
        }
        ::munmap(block->base, block->size);
        delete block;
    }
};

GifCompositor::GifCompositor(int width, int height, QRgb background)
    : m_width(width), m_height(height), m_background(background | 0xFF000000u)
{
    m_canvas = newPicture();
    m_canvas.fill(m_background);
}

GifCompositor::~GifCompositor()
{
    if (m_block)
        Block::release(m_block);
}

QImage GifCompositor::newPicture()
{
    const qsizetype bytesPerLine = qsizetype(m_width) * 4;
    const size_t bytes = size_t(bytesPerLine) * size_t(qMax(0, m_height));
    if (bytes == 0)
        return QImage(m_width, m_height, QImage::Format_RGB32);
    if (m_block && m_block->size - m_block->used < bytes) {
        Block::release(m_block);
        m_block = nullptr;
    }
    if (!m_block)
        m_block = Block::take(bytes);
    if (!m_block)
        return QImage(m_width, m_height, QImage::Format_RGB32);
    uchar *pixels = m_block->base + m_block->used;
    m_block->used += bytes;
    m_block->holders.fetch_add(1, std::memory_order_relaxed);
    return QImage(pixels, m_width, m_height, bytesPerLine, QImage::Format_RGB32, &Block::release,
                  m_block);
}

QImage GifCompositor::compose(const Frame &frame)
{
    if (!m_canvas.rect().contains(frame.rect) || frame.rect.isEmpty() || !frame.indexes) {
        // Nothing drawn: the previous frame's disposal still shows.
        if (m_previousDisposal == DisposalNone || m_previousDisposal == DisposalKeep)
            return m_canvas;
    }

    // The picture starts as the canvas after the previous frame's disposal.
    const QImage &start = m_previousDisposal == DisposalPrevious && !m_beforePrevious.isNull()
                              ? m_beforePrevious
                              : m_canvas;
    QImage next = newPicture();
    if (next.isNull())
        return m_canvas;
    std::memcpy(next.bits(), start.constBits(), size_t(start.sizeInBytes()));
    if (m_previousDisposal == DisposalBackground) {
        for (int y = m_previousRect.top(); y <= m_previousRect.bottom(); ++y) {
            auto *row = reinterpret_cast<QRgb *>(next.scanLine(y));
            std::fill(row + m_previousRect.left(),
                      row + m_previousRect.left() + m_previousRect.width(), m_background);
        }
    }
    m_previousDisposal = DisposalNone;
    m_beforePrevious = QImage();

    if (m_canvas.rect().contains(frame.rect) && !frame.rect.isEmpty() && frame.indexes) {
        if (frame.disposal == DisposalPrevious)
            m_beforePrevious = next.copy(); // as it is before this frame is drawn
        // Indexes beyond the colour map have no colour of their own: they show black.
        std::array<QRgb, 256> palette;
        palette.fill(0xFF000000u);
        const int count = frame.colorMap ? qBound(0, frame.colorCount, 256) : 0;
        for (int i = 0; i < count; ++i) {
            const uchar *c = frame.colorMap + 3 * i;
            palette[i] = qRgb(c[0], c[1], c[2]);
        }
        const int transparent = frame.transparentIndex;
        const int w = frame.rect.width();
        const qsizetype bytesPerLine = next.bytesPerLine();
        uchar *pixels = next.bits();
        for (int y = 0; y < frame.rect.height(); ++y) {
            const uchar *src = frame.indexes + qsizetype(y) * w;
            auto *dst = reinterpret_cast<QRgb *>(pixels + (frame.rect.top() + y) * bytesPerLine) +
                        frame.rect.left();
            if (transparent < 0) {
                for (int x = 0; x < w; ++x)
                    dst[x] = palette[src[x]];
            } else {
                for (int x = 0; x < w; ++x) {
                    if (src[x] != transparent)
                        dst[x] = palette[src[x]];
                }
            }
        }
        m_previousRect = frame.rect;
        m_previousDisposal = frame.disposal;
    }
    m_canvas = next;
    return next;
}
