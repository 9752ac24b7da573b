// Test helper for the Wine runs: writes a program's version resource, read the
// way Windows reads it (GetFileVersionInfo), to a UTF-8 file, one "Name=value"
// line per field: the numeric file and product versions, the strings, and
// "Icon=IDI_ICON1" when the program carries the icon the toolkit gives its windows.
// Usage: version_info.exe PROGRAM OUTPUT
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>

static const wchar_t *const kStrings[] = {L"CompanyName",   L"FileDescription",  L"FileVersion",
                                          L"InternalName",  L"OriginalFilename", L"ProductName",
                                          L"ProductVersion"};

static void writeLine(FILE *out, const wchar_t *name, const wchar_t *value)
{
    char utf8[1024];
    fprintf(out, "%ls=", name);
    int n = WideCharToMultiByte(CP_UTF8, 0, value, -1, utf8, sizeof utf8, NULL, NULL);
    fprintf(out, "%s\n", n > 0 ? utf8 : "");
}

int wmain(int argc, wchar_t **argv)
{
    if (argc != 3)
        return 2;
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeW(argv[1], &ignored);
    void *data = size ? malloc(size) : NULL;
    FILE *out = _wfopen(argv[2], L"w");
    if (!out)
        return 1;
    if (!data || !GetFileVersionInfoW(argv[1], 0, size, data)) {
        fprintf(out, "error=no version resource\n");
        fclose(out);
        return 1;
    }
    VS_FIXEDFILEINFO *fixed = NULL;
    UINT length = 0;
    if (VerQueryValueW(data, L"\\", (void **)&fixed, &length) && fixed) {
        fprintf(out, "FixedFileVersion=%u.%u.%u.%u\n", (unsigned)HIWORD(fixed->dwFileVersionMS),
                (unsigned)LOWORD(fixed->dwFileVersionMS), (unsigned)HIWORD(fixed->dwFileVersionLS),
                (unsigned)LOWORD(fixed->dwFileVersionLS));
        fprintf(out, "FixedProductVersion=%u.%u.%u.%u\n", (unsigned)HIWORD(fixed->dwProductVersionMS),
                (unsigned)LOWORD(fixed->dwProductVersionMS), (unsigned)HIWORD(fixed->dwProductVersionLS),
                (unsigned)LOWORD(fixed->dwProductVersionLS));
    }
    for (size_t i = 0; i < sizeof kStrings / sizeof kStrings[0]; ++i) {
        wchar_t path[128];
        wchar_t *value = NULL;
        swprintf(path, 128, L"\\StringFileInfo\\040904B0\\%ls", kStrings[i]);
        if (VerQueryValueW(data, path, (void **)&value, &length) && value)
            writeLine(out, kStrings[i], value);
    }
    HMODULE image = LoadLibraryExW(argv[1], NULL, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (image && FindResourceW(image, L"IDI_ICON1", MAKEINTRESOURCEW(14) /* RT_GROUP_ICON */))
        fprintf(out, "Icon=IDI_ICON1\n");
    if (image)
        FreeLibrary(image);
    fclose(out);
    free(data);
    return 0;
}
