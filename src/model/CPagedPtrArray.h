#pragma once

#include <climits>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

// Element i lives in block i / kBlockSize, slot i % kBlockSize. Blocks are allocated on first
// use and kept until the list dies, so appending never moves an element and an element's
// address stays valid. The block table grows with the list: the limit is memory, and a list
// that cannot grow says so by returning -1 from Add.
template <typename Slot> class CPagedBlocks
{
public:
    static constexpr int kBlockShift = 12;
    static constexpr int kBlockSize = 1 << kBlockShift; // 4096 slots

    CPagedBlocks() = default;
    CPagedBlocks(const CPagedBlocks&) = delete;
    CPagedBlocks& operator=(const CPagedBlocks&) = delete;
    ~CPagedBlocks()
    {
        for (Slot* block : m_blocks)
            delete[] block;
    }

    int GetSize() const { return m_count; }
    // True only when the count itself is at its 32-bit end.
    bool IsFull() const { return m_count == INT_MAX; }

protected:
    void Release()
    {
        for (Slot* block : m_blocks)
            delete[] block;
        m_blocks.clear();
        m_blocks.shrink_to_fit();
        m_count = 0;
    }

    Slot* SlotAt(int i) const { return m_blocks[i >> kBlockShift] + (i & (kBlockSize - 1)); }

    // The slot for a new element, or null when no block for it can be allocated.
    Slot* NewSlot()
    {
        if (m_count == INT_MAX)
            return nullptr;
        const std::size_t block = static_cast<std::size_t>(m_count) >> kBlockShift;
        if (block == m_blocks.size())
        {
            // Not cleared: a slot is written before it is read, and clearing would touch the
            // whole block's memory at once, once more than the writes do.
            Slot* fresh = new (std::nothrow) Slot[kBlockSize];
            if (!fresh)
                return nullptr;
            try
            {
                m_blocks.push_back(fresh);
            }
            catch (const std::bad_alloc&)
            {
                delete[] fresh;
                return nullptr;
            }
        }
        return SlotAt(m_count);
    }

    std::vector<Slot*> m_blocks;
    int m_count = 0;
};

// A list of pointers; it owns its blocks, not the objects its slots point to.
template <typename T> class CPagedPtrArray : public CPagedBlocks<T*>
{
    using Base = CPagedBlocks<T*>;

public:
    // Null for an index out of range.
    T* GetAt(int i) const { return i < 0 || i >= this->m_count ? nullptr : *this->SlotAt(i); }

    void SetAt(int i, T* p)
    {
        if (i >= 0 && i < this->m_count)
            *this->SlotAt(i) = p;
    }

    // The new element's index, or -1 when the list cannot grow.
    int Add(T* p)
    {
        T** slot = this->NewSlot();
        if (!slot)
            return -1;
        *slot = p;
        return this->m_count++;
    }

    // Later elements move down by n; the vacated slots at the end read as null.
    void RemoveAt(int i, int n = 1)
    {
        if (i < 0 || n <= 0 || i >= this->m_count)
            return;
        if (n > this->m_count - i)
            n = this->m_count - i;
        for (int k = i; k + n < this->m_count; ++k)
            *this->SlotAt(k) = *this->SlotAt(k + n);
        for (int k = this->m_count - n; k < this->m_count; ++k)
            *this->SlotAt(k) = nullptr;
        this->m_count -= n;
    }

    // Empties the list but keeps the blocks, as removing elements does.
    void RemoveAll()
    {
        for (int k = 0; k < this->m_count; ++k)
            *this->SlotAt(k) = nullptr;
        this->m_count = 0;
    }
};

// A list that holds its elements themselves, block by block: one allocation per 4096
// elements instead of one per element. GetAt gives a pointer that stays valid until the list
// is emptied. Elements are plain records (no destructor to run).
template <typename T> class CPagedArray : private CPagedBlocks<std::byte[sizeof(T)]>
{
    static_assert(std::is_trivially_destructible_v<T>);
    static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
    using Base = CPagedBlocks<std::byte[sizeof(T)]>;

public:
    using Base::GetSize;
    using Base::IsFull;
    using Base::kBlockSize;

    // Null for an index out of range.
    T* GetAt(int i) const
    {
        return i < 0 || i >= this->m_count ? nullptr : reinterpret_cast<T*>(this->SlotAt(i));
    }

    // Element i, which must be in range: for loops that know their bounds.
    T& At(int i) const { return *reinterpret_cast<T*>(this->SlotAt(i)); }

    // Calls visit(element) for every element in order, block by block.
    template <typename Visit> void ForEach(Visit&& visit) const
    {
        int left = this->m_count;
        for (auto* block : this->m_blocks)
        {
            const int n = left < kBlockSize ? left : kBlockSize;
            T* element = reinterpret_cast<T*>(block);
            for (int k = 0; k < n; ++k)
                visit(element[k]);
            left -= n;
            if (left == 0)
                break;
        }
    }

    // The new element's index, or -1 when the list cannot grow.
    int Add(const T& value)
    {
        auto* slot = this->NewSlot();
        if (!slot)
            return -1;
        new (slot) T(value);
        return this->m_count++;
    }

    // Appends up to n zero-filled elements, block by block; how many were added, fewer
    // when a block cannot be allocated.
    int Grow(int n)
    {
        int added = 0;
        while (added < n && this->NewSlot())
        {
            // A block once allocated holds every slot up to its end.
            int take = kBlockSize - (this->m_count & (kBlockSize - 1));
            take = take < n - added ? take : n - added;
            take = take < INT_MAX - this->m_count ? take : INT_MAX - this->m_count;
            std::memset(static_cast<void*>(this->SlotAt(this->m_count)), 0, sizeof(T) * take);
            this->m_count += take;
            added += take;
        }
        return added;
    }

    // A block for elements to come, made ahead of need on any thread, so that a reader can
    // have its memory touched elsewhere: it is cleared for that. Null when memory ran out.
    using Block = std::unique_ptr<std::byte[][sizeof(T)]>;
    static Block MakeBlock()
    {
        return Block(new (std::nothrow) std::byte[kBlockSize][sizeof(T)]());
    }

    // Takes the block over when the next element needs a new one, as if Add had allocated it;
    // otherwise, and when the block table cannot grow, the caller keeps it.
    void Adopt(Block& block)
    {
        if (!block ||
            static_cast<std::size_t>(this->m_count) >> Base::kBlockShift != this->m_blocks.size())
            return;
        try
        {
            this->m_blocks.push_back(block.get());
        }
        catch (const std::bad_alloc&)
        {
            return;
        }
        block.release();
    }

    // Takes a heap element over: stores a copy and deletes it. On -1 the caller keeps it.
    int Add(T* p)
    {
        if (!p)
            return -1;
        const int index = Add(*p);
        if (index >= 0)
            delete p;
        return index;
    }

    // Empties the list and gives its memory back.
    void RemoveAll() { this->Release(); }
};
