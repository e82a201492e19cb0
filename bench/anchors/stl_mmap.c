/* The floor of binary STL reading: the file mapped, its facets walked, the corners welded
   exactly (weld.h) into positions and triangle indices. Prints the counts. */
#include "weld.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 2)
        return fprintf(stderr, "usage: stl_mmap FILE.stl\n"), 2;
    int fd = open(argv[1], O_RDONLY);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0 || st.st_size < 84)
        return perror(argv[1]), 1;
    const unsigned char* bytes =
        mmap(NULL, (size_t)st.st_size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    if (bytes == MAP_FAILED)
        return perror("mmap"), 1;
    uint32_t facets;
    memcpy(&facets, bytes + 80, 4);
    /* The 64-bit arithmetic keeps a huge facet count from wrapping. A count of 12 needs 84 + 600 =
       684 bytes, and passing this test keeps the loop inside the mapping. */
    if ((uint64_t)st.st_size < 84 + 50ull * facets)
        return fprintf(stderr, "%s: short file\n", argv[1]), 1;
    anchor_weld w;
    uint32_t* triangles = (uint32_t*)malloc(3 * (size_t)facets * sizeof(uint32_t));
    /* Sized for the worst case, where no two corners are equal. */
    if (!triangles || !anchor_weld_init(&w, 3 * (size_t)facets))
        return fprintf(stderr, "out of memory\n"), 1;
    for (uint32_t f = 0; f < facets; ++f)
        for (int k = 0; k < 3; ++k)
        {
            float p[3];
            /* Skips the 12 bytes of the facet's normal. Corner 2 of facet 1 starts at 84 + 50 + 12
               + 24 = 170, which is no multiple of four, hence memcpy. */
            memcpy(p, bytes + 84 + 50 * (size_t)f + 12 + 12 * k, sizeof p);
            triangles[3 * (size_t)f + k] = anchor_weld_add(&w, p);
        }
    printf("%u vertices, %u triangles\n", w.count, facets);
    return 0;
}
