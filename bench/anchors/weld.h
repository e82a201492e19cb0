/* The exact weld the anchors add where a format repeats its corners (STL) or where a reader
   keeps them as the file has them (cgltf): points merge where their coordinates are the same
   floats, bit for bit (0 and -0 alike), numbered where first met, as the converter merges them. */
#ifndef MW_ANCHOR_WELD_H
#define MW_ANCHOR_WELD_H

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

typedef struct
{
    uint32_t* slots; /* vertex number + 1; 0 empty */
    size_t mask;
    float* points; /* 3 a vertex */
    uint32_t count;
} anchor_weld;

static uint32_t anchor_bits(float v)
{
    uint32_t b;
    v += 0.0f;
    memcpy(&b, &v, sizeof b);
    return b;
}

static uint64_t anchor_hash(const float* p)
{
    uint64_t h = (((uint64_t)anchor_bits(p[0]) << 32) | anchor_bits(p[1])) * 0x9E3779B97F4A7C15ull;
    h ^= (h >> 29) ^ anchor_bits(p[2]);
    h *= 0xBF58476D1CE4E5B9ull;
    return h ^ (h >> 31);
}

/* Room for `most` distinct points. */
static int anchor_weld_init(anchor_weld* w, size_t most)
{
    size_t size = 1024;
    while (size < 2 * most)
        size *= 2;
    w->slots = (uint32_t*)calloc(size, sizeof *w->slots);
    w->points = (float*)malloc((most ? most : 1) * 3 * sizeof(float));
    w->mask = size - 1;
    w->count = 0;
    return w->slots && w->points;
}

/* The 0-based number of the vertex at p. */
static uint32_t anchor_weld_add(anchor_weld* w, const float* p)
{
    size_t i = (size_t)anchor_hash(p) & w->mask;
    for (; w->slots[i]; i = (i + 1) & w->mask)
    {
        const float* q = w->points + 3 * (size_t)(w->slots[i] - 1);
        if (anchor_bits(q[0]) == anchor_bits(p[0]) && anchor_bits(q[1]) == anchor_bits(p[1]) &&
            anchor_bits(q[2]) == anchor_bits(p[2]))
            return w->slots[i] - 1;
    }
    memcpy(w->points + 3 * (size_t)w->count, p, 3 * sizeof(float));
    w->slots[i] = ++w->count;
    return w->count - 1;
}

static void anchor_weld_free(anchor_weld* w)
{
    free(w->slots);
    free(w->points);
}

#endif
