/* A stand-in for KELVANTIR.exe or BrindleQuarry.exe in the Windows runs: it records
 * that it started, and how, then ends. The test harness writes the product, the
 * version and the marker file's path into standinConfig of each copy it makes
 * ("key=value" lines after the first line), so one build serves every role. */
#include <windows.h>
#include <shellapi.h>
#include <stdio.h>
#include <string.h>

char standinConfig[1024] = "STANDIN-CONFIG\n";

static void configValue(const char *key, char *out, size_t size)
{
    const size_t keyLength = strlen(key);
    const char *line = strchr(standinConfig, '\n');
    out[0] = '\0';
    while (line && *++line) {
        const char *end = strchr(line, '\n');
        const size_t length = end ? (size_t)(end - line) : strlen(line);
        if (length > keyLength && strncmp(line, key, keyLength) == 0 && line[keyLength] == '=') {
            size_t valueLength = length - keyLength - 1;
            if (valueLength >= size)
                valueLength = size - 1;
            memcpy(out, line + keyLength + 1, valueLength);
            out[valueLength] = '\0';
            return;
        }
        line = end;
    }
}

static void writeUtf8(FILE *file, const char *key, const wchar_t *value)
{
    char buffer[4 * MAX_PATH + 64];
    WideCharToMultiByte(CP_UTF8, 0, value, -1, buffer, sizeof buffer, NULL, NULL);
    fprintf(file, "%s=%s\n", key, buffer);
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show)
{
    (void)instance;
    (void)previous;
    (void)commandLine;
    (void)show;
    char product[128], version[128], marker[3 * MAX_PATH];
    configValue("product", product, sizeof product);
    configValue("version", version, sizeof version);
    configValue("marker", marker, sizeof marker);
    if (!marker[0])
        return 2;

    wchar_t markerPath[MAX_PATH], partPath[MAX_PATH + 8];
    MultiByteToWideChar(CP_UTF8, 0, marker, -1, markerPath, MAX_PATH);
    _snwprintf(partPath, MAX_PATH + 8, L"%ls.part", markerPath);
    partPath[MAX_PATH + 7] = L'\0';

    FILE *file = _wfopen(partPath, L"wb");
    if (!file)
        return 3;
    wchar_t path[MAX_PATH];
    fprintf(file, "product=%s\nversion=%s\n", product, version);
    GetModuleFileNameW(NULL, path, MAX_PATH);
    writeUtf8(file, "program", path);
    GetCurrentDirectoryW(MAX_PATH, path);
    writeUtf8(file, "cwd", path);
    int argc = 0;
    wchar_t **argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    fprintf(file, "argc=%d\n", argc > 0 ? argc - 1 : 0);
    for (int i = 1; i < argc; ++i)
        writeUtf8(file, "arg", argv[i]);
    fclose(file);
    return MoveFileExW(partPath, markerPath, MOVEFILE_REPLACE_EXISTING) ? 0 : 4;
}
