// SPDX-License-Identifier: GPL-3.0-or-later
// The floor of a run with sizes on Windows: the same loop in plain C, with
// nothing of Qt, timed in the process itself. It lists the folder's files
// as "name  (size)" lines, from one read of the folder (FindFirstFileExW,
// a large fetch at a time) and again with one GetFileAttributesExW a file.
//
// Usage: bench_floor_win FOLDER   (prints: "read MS lookups MS FILES")

#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

typedef struct
{
    wchar_t **names;
    size_t count, capacity;
} Names;

static double ms(LARGE_INTEGER from, LARGE_INTEGER to, LARGE_INTEGER freq)
{
    return (double)(to.QuadPart - from.QuadPart) * 1000.0 / (double)freq.QuadPart;
}

// Lines of name and size into one buffer, as a run makes them.
static size_t line(char *out, const wchar_t *name, unsigned long long size)
{
    int n = WideCharToMultiByte(CP_UTF8, 0, name, -1, out, MAX_PATH * 4, NULL, NULL);
    if (n <= 0)
        return 0;
    return (size_t)(n - 1) + (size_t)sprintf(out + n - 1, "  (%llu)\r\n", size);
}

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: bench_floor_win FOLDER\n");
        return 2;
    }
    wchar_t dir[MAX_PATH], pattern[MAX_PATH + 4];
    MultiByteToWideChar(CP_ACP, 0, argv[1], -1, dir, MAX_PATH);
    swprintf(pattern, MAX_PATH + 4, L"%ls\\*", dir);
    LARGE_INTEGER freq, t0, t1, t2;
    QueryPerformanceFrequency(&freq);
    Names names = {NULL, 0, 0};
    size_t bytes = 0;
    char *buffer = malloc((size_t)1 << 28);
    WIN32_FIND_DATAW found;

    QueryPerformanceCounter(&t0);
    HANDLE h = FindFirstFileExW(pattern, FindExInfoBasic, &found, FindExSearchNameMatch, NULL,
                                FIND_FIRST_EX_LARGE_FETCH);
    if (h == INVALID_HANDLE_VALUE)
        return 1;
    do {
        if (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN))
            continue;
        if (names.count == names.capacity) {
            names.capacity = names.capacity ? names.capacity * 2 : 1024;
            names.names = realloc(names.names, names.capacity * sizeof *names.names);
        }
        names.names[names.count++] = _wcsdup(found.cFileName);
        bytes += line(buffer + bytes, found.cFileName,
                      (unsigned long long)found.nFileSizeHigh << 32 | found.nFileSizeLow);
    } while (FindNextFileW(h, &found));
    FindClose(h);
    QueryPerformanceCounter(&t1);

    bytes = 0;
    for (size_t i = 0; i < names.count; ++i) {
        wchar_t path[MAX_PATH * 2];
        WIN32_FILE_ATTRIBUTE_DATA data;
        swprintf(path, MAX_PATH * 2, L"%ls\\%ls", dir, names.names[i]);
        if (!GetFileAttributesExW(path, GetFileExInfoStandard, &data))
            return 1;
        bytes += line(buffer + bytes, names.names[i],
                      (unsigned long long)data.nFileSizeHigh << 32 | data.nFileSizeLow);
    }
    QueryPerformanceCounter(&t2);
    printf("read %.1f lookups %.1f %zu\n", ms(t0, t1, freq), ms(t1, t2, freq), names.count);
    return 0;
}
