/* raw_floor: the least a stdio RAW converter can do, to measure meshwright-convert against.
 *
 * A RAW line of nine numbers is a triangle; any other line names a group. Each triangle is
 * read with fscanf("%f" nine times) and written back with fprintf("%f" nine times), each
 * group name as its own line. Nothing is stored or merged.
 *
 *   raw_floor IN.raw OUT.raw     OUT "-" is standard output
 *   raw_floor -p IN.raw          read only, write nothing
 *
 * Ends with "triangles=N groups=G" on standard error; exit 1 on a read or write error,
 * 2 on a usage error.
 */
#include <stdio.h>
#include <string.h>

static int Usage(const char* program)
{
    fprintf(stderr, "usage: %s IN.raw OUT.raw|-\n       %s -p IN.raw\n", program, program);
    return 2;
}

int main(int argc, char** argv)
{
    if (argc != 3)
        return Usage(argv[0]);
    const int readOnly = strcmp(argv[1], "-p") == 0;
    const char* inName = readOnly ? argv[2] : argv[1];
    FILE* in = fopen(inName, "r");
    if (!in)
    {
        perror(inName);
        return 1;
    }
    FILE* out = stdout;
    if (!readOnly && strcmp(argv[2], "-") != 0 && !(out = fopen(argv[2], "w")))
    {
        perror(argv[2]);
        return 1;
    }

    long triangles = 0, groups = 0;
    float v[9];
    char name[1024];
    for (;;)
    {
        const int got = fscanf(in, "%f %f %f %f %f %f %f %f %f", &v[0], &v[1], &v[2], &v[3], &v[4],
                               &v[5], &v[6], &v[7], &v[8]);
        if (got == EOF)
            break;
        if (got == 9)
        {
            if (!readOnly)
                fprintf(out, "%f %f %f %f %f %f %f %f %f\n", v[0], v[1], v[2], v[3], v[4], v[5],
                        v[6], v[7], v[8]);
            ++triangles;
            continue;
        }
        /* The scan stopped inside the line: what is left of it is a group name. */
        if (!fgets(name, sizeof name, in))
            break;
        name[strcspn(name, "\r\n")] = '\0';
        if (name[0] == '\0')
            continue;
        if (!readOnly)
            fprintf(out, "%s\n", name);
        ++groups;
    }
    const int failed =
        ferror(in) || fflush(out) != 0 || ferror(out) || (out != stdout && fclose(out) != 0);
    fclose(in);
    if (failed)
    {
        fprintf(stderr, "%s: read or write error\n", argv[0]);
        return 1;
    }
    fprintf(stderr, "triangles=%ld groups=%ld\n", triangles, groups);
    return 0;
}
