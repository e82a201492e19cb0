#pragma once

#include <new>

// The model's list type: element i lives in block i / 2000, slot i % 2000. Blocks are
// allocated on first use and kept until the array dies, so appending never moves an element.
// The array owns its blocks, not the objects its slots point to.
template <typename T> class CPagedPtrArray
{
public:
    static constexpr int kBlockSize = 2000;
    static constexpr int kBlockCount = 51;
    static constexpr int kCapacity = kBlockSize * kBlockCount; // 102,000

    CPagedPtrArray() = default;
    CPagedPtrArray(const CPagedPtrArray&) = delete;
    CPagedPtrArray& operator=(const CPagedPtrArray&) = delete;
    ~CPagedPtrArray()
    {
        for (T**& block : m_blocks)
        {
            delete[] block;
            block = nullptr;
        }
    }

    int GetSize() const { return m_count; }

    // Null for an index out of range or in a block that was never allocated.
    T* GetAt(int i) const
    {
        if (i < 0 || i >= m_count)
            return nullptr;
        T** block = m_blocks[i / kBlockSize];
        return block ? block[i % kBlockSize] : nullptr;
    }

    void SetAt(int i, T* p)
    {
        if (i < 0 || i >= m_count)
            return;
        if (T** block = m_blocks[i / kBlockSize])
            block[i % kBlockSize] = p;
    }

    // The new element's index, or -1 when the array is full or its block cannot be allocated.
    int Add(T* p)
    {
        if (m_count >= kCapacity)
            return -1;
        T**& block = m_blocks[m_count / kBlockSize];
        if (!block)
        {
            block = new (std::nothrow) T*[kBlockSize]();
            if (!block)
                return -1;
        }
        block[m_count % kBlockSize] = p;
        return m_count++;
    }

    bool IsFull() const { return m_count >= kCapacity; }

    // Later elements move down by n; the vacated slots at the end read as null.
    void RemoveAt(int i, int n = 1)
    {
        if (i < 0 || n <= 0 || i >= m_count)
            return;
        if (n > m_count - i)
            n = m_count - i;
        for (int k = i; k + n < m_count; ++k)
            Store(k, GetAt(k + n));
        for (int k = m_count - n; k < m_count; ++k)
            Store(k, nullptr);
        m_count -= n;
    }

    // Empties the list but keeps the blocks, as removing elements does.
    void RemoveAll()
    {
        for (int k = 0; k < m_count; ++k)
            Store(k, nullptr);
        m_count = 0;
    }

private:
    void Store(int i, T* p)
    {
        if (T** block = m_blocks[i / kBlockSize])
            block[i % kBlockSize] = p;
    }

    T** m_blocks[kBlockCount] = {};
    int m_count = 0;
};
