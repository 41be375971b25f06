// A test DLL that fails a Windows program's file calls, as a full disk, a
// file that another program holds, or a device that is not ready would.
// The suite loads it into the program before the program runs (see
// run_with_faults in faults_test.cpp), and it patches the import tables
// of the program and of its C runtime, msvcrt.dll, so that their calls of
// kernel32's file functions reach it first.
//
// KIVO_FAULTS names the faults: words n:FAULT, parted by spaces, four at
// the most, each failing the nth file call, counted from 1 in decimal, up
// to the calls that the log keeps. A file call is a CreateFile of a file (not the
// console), or a call on a handle that such a CreateFile gave: ReadFile,
// WriteFile, SetFilePointer(Ex), CloseHandle; or a DeleteFile. A FAULT is
//   Ecode  the call fails with Windows error `code`, 1 to 65535 in decimal;
//   H      a read or write moves half the bytes asked for, and succeeds;
//   Z      a read or write moves no bytes, and succeeds.
// A failed CloseHandle still closes the handle, as a file system does that
// finds at the close that the data did not fit. A + after a fault fails
// every later call of the same function on the same file too.
//
// A word that is not such a fault would run the program with other faults
// than the case meant, or none. So the DLL ends the program before it
// runs, with a status that says why and a line on its standard error that
// names the word: 247 a fifth fault; 246 a number out of range; 245 a
// character where a digit must be; 244 an unknown kind of fault; 243 text
// past a fault's end. DOSRUN refuses its options with the same statuses.
//
// KIVO_FAULT_LOG names a file, which the DLL writes as the program ends: a
// line for each file call, "n FUNCTION FILE RESULT FAULT", where FILE is
// the number of the file (1 for the first that the program opened), RESULT
// is 1 or 0 as the call returned, and FAULT is the fault, or -. If the
// program made more calls than the DLL keeps, a last line says how many
// were lost.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

namespace {

struct fault {
    unsigned call = 0; // counted from 1; 0 for none
    char kind = 0;     // E, H or Z
    DWORD error = 0;
    bool again = false;
    const char *function = nullptr; // of the call that it first failed
    int file = 0;
};

fault faults[4];
unsigned fault_count = 0;

struct call_record {
    const char *function;
    int file;
    bool returned;
    const fault *met;
};

constexpr unsigned most_calls = 64;
call_record calls[most_calls];
unsigned call_count = 0;
// Calls past the table's end, which the log says were lost.
unsigned lost = 0;
// Whether the last call counted has a record, which returned() completes.
bool recorded = false;

// The handles of the files that the program opened, by file number.
HANDLE files[16];
int file_count = 0;

int file_of(HANDLE h)
{
    for (int n = 0; n < file_count; ++n)
        if (files[n] == h)
            return n + 1;
    return 0;
}

// The real functions, as the import tables had them.
decltype(&CreateFileA) real_CreateFileA;
decltype(&CreateFileW) real_CreateFileW;
decltype(&ReadFile) real_ReadFile;
decltype(&WriteFile) real_WriteFile;
decltype(&SetFilePointer) real_SetFilePointer;
decltype(&SetFilePointerEx) real_SetFilePointerEx;
decltype(&CloseHandle) real_CloseHandle;
decltype(&DeleteFileA) real_DeleteFileA;
decltype(&DeleteFileW) real_DeleteFileW;

// Counts a file call of `function` on file `file`, and returns the fault
// that it meets, or nullptr.
const fault *count_call(const char *function, int file)
{
    recorded = call_count < most_calls;
    if (!recorded) {
        ++lost;
        return nullptr;
    }
    const unsigned n = ++call_count;
    const fault *met = nullptr;
    for (unsigned i = 0; i < fault_count; ++i) {
        fault &f = faults[i];
        if (f.call == n) {
            f.function = function;
            f.file = file;
            met = &f;
        } else if (f.again && f.function != nullptr && f.call < n && std::strcmp(f.function, function) == 0 &&
                   f.file == file) {
            met = &f;
        }
    }
    calls[n - 1] = {function, file, true, met};
    return met;
}

// Returns RESULT, the last call's, which its record keeps if it has one.
BOOL returned(BOOL result)
{
    if (recorded)
        calls[call_count - 1].returned = result != FALSE;
    return result;
}

BOOL failed(const fault *f)
{
    SetLastError(f->error);
    return returned(FALSE);
}

bool is_console(const char *name)
{
    return _stricmp(name, "CONOUT$") == 0 || _stricmp(name, "CONIN$") == 0 || _stricmp(name, "CON") == 0 ||
           _stricmp(name, "NUL") == 0;
}

bool is_console(const wchar_t *name)
{
    return _wcsicmp(name, L"CONOUT$") == 0 || _wcsicmp(name, L"CONIN$") == 0 || _wcsicmp(name, L"CON") == 0 ||
           _wcsicmp(name, L"NUL") == 0;
}

template <typename Char, typename Create>
HANDLE create(Create real, const char *function, const Char *name, DWORD access, DWORD share,
              LPSECURITY_ATTRIBUTES security, DWORD disposition, DWORD flags, HANDLE model)
{
    if (is_console(name))
        return real(name, access, share, security, disposition, flags, model);
    const fault *f = count_call(function, file_count + 1);
    if (f != nullptr && f->kind == 'E') {
        SetLastError(f->error);
        returned(FALSE);
        return INVALID_HANDLE_VALUE;
    }
    const HANDLE h = real(name, access, share, security, disposition, flags, model);
    returned(h != INVALID_HANDLE_VALUE);
    if (h != INVALID_HANDLE_VALUE && file_count < static_cast<int>(sizeof files / sizeof files[0]))
        files[file_count++] = h;
    return h;
}

HANDLE WINAPI hook_CreateFileA(LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                               DWORD disposition, DWORD flags, HANDLE model)
{
    return create(real_CreateFileA, "CreateFileA", name, access, share, security, disposition, flags, model);
}

HANDLE WINAPI hook_CreateFileW(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                               DWORD disposition, DWORD flags, HANDLE model)
{
    return create(real_CreateFileW, "CreateFileW", name, access, share, security, disposition, flags, model);
}

// ReadFile and WriteFile, with H and Z moving fewer bytes.
template <typename Buffer, typename Move>
BOOL move(Move real, const char *function, HANDLE h, Buffer buffer, DWORD size, LPDWORD moved, LPOVERLAPPED overlapped)
{
    const int file = file_of(h);
    if (file == 0)
        return real(h, buffer, size, moved, overlapped);
    const fault *f = count_call(function, file);
    if (f == nullptr)
        return returned(real(h, buffer, size, moved, overlapped));
    if (f->kind == 'E')
        return failed(f);
    if (f->kind == 'Z') {
        if (moved != nullptr)
            *moved = 0;
        return returned(TRUE);
    }
    return returned(real(h, buffer, size / 2, moved, overlapped));
}

BOOL WINAPI hook_ReadFile(HANDLE h, LPVOID buffer, DWORD size, LPDWORD moved, LPOVERLAPPED overlapped)
{
    return move(real_ReadFile, "ReadFile", h, buffer, size, moved, overlapped);
}

BOOL WINAPI hook_WriteFile(HANDLE h, LPCVOID buffer, DWORD size, LPDWORD moved, LPOVERLAPPED overlapped)
{
    return move(real_WriteFile, "WriteFile", h, buffer, size, moved, overlapped);
}

DWORD WINAPI hook_SetFilePointer(HANDLE h, LONG low, PLONG high, DWORD method)
{
    const int file = file_of(h);
    if (file == 0)
        return real_SetFilePointer(h, low, high, method);
    if (const fault *f = count_call("SetFilePointer", file)) {
        failed(f);
        return INVALID_SET_FILE_POINTER;
    }
    const DWORD at = real_SetFilePointer(h, low, high, method);
    returned(at != INVALID_SET_FILE_POINTER || GetLastError() == NO_ERROR);
    return at;
}

BOOL WINAPI hook_SetFilePointerEx(HANDLE h, LARGE_INTEGER distance, PLARGE_INTEGER at, DWORD method)
{
    const int file = file_of(h);
    if (file == 0)
        return real_SetFilePointerEx(h, distance, at, method);
    if (const fault *f = count_call("SetFilePointerEx", file))
        return failed(f);
    return returned(real_SetFilePointerEx(h, distance, at, method));
}

BOOL WINAPI hook_CloseHandle(HANDLE h)
{
    const int file = file_of(h);
    if (file == 0)
        return real_CloseHandle(h);
    const fault *f = count_call("CloseHandle", file);
    const BOOL closed = real_CloseHandle(h);
    if (closed)
        files[file - 1] = nullptr;
    return f != nullptr ? failed(f) : returned(closed);
}

BOOL WINAPI hook_DeleteFileA(LPCSTR name)
{
    if (const fault *f = count_call("DeleteFileA", 0))
        return failed(f);
    return returned(real_DeleteFileA(name));
}

BOOL WINAPI hook_DeleteFileW(LPCWSTR name)
{
    if (const fault *f = count_call("DeleteFileW", 0))
        return failed(f);
    return returned(real_DeleteFileW(name));
}

struct hook {
    const char *name;
    void *function;
    void **real;
};

const hook hooks[] = {
    {"CreateFileA", reinterpret_cast<void *>(hook_CreateFileA), reinterpret_cast<void **>(&real_CreateFileA)},
    {"CreateFileW", reinterpret_cast<void *>(hook_CreateFileW), reinterpret_cast<void **>(&real_CreateFileW)},
    {"ReadFile", reinterpret_cast<void *>(hook_ReadFile), reinterpret_cast<void **>(&real_ReadFile)},
    {"WriteFile", reinterpret_cast<void *>(hook_WriteFile), reinterpret_cast<void **>(&real_WriteFile)},
    {"SetFilePointer", reinterpret_cast<void *>(hook_SetFilePointer), reinterpret_cast<void **>(&real_SetFilePointer)},
    {"SetFilePointerEx", reinterpret_cast<void *>(hook_SetFilePointerEx),
     reinterpret_cast<void **>(&real_SetFilePointerEx)},
    {"CloseHandle", reinterpret_cast<void *>(hook_CloseHandle), reinterpret_cast<void **>(&real_CloseHandle)},
    {"DeleteFileA", reinterpret_cast<void *>(hook_DeleteFileA), reinterpret_cast<void **>(&real_DeleteFileA)},
    {"DeleteFileW", reinterpret_cast<void *>(hook_DeleteFileW), reinterpret_cast<void **>(&real_DeleteFileW)},
};

// Points the entries of `module`'s import table that name one of the hooks
// at the hook, whichever DLL the module imports the function from.
void patch(HMODULE module)
{
    auto *base = reinterpret_cast<BYTE *>(module);
    const auto *dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(base);
    const auto *nt = reinterpret_cast<const IMAGE_NT_HEADERS *>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY &imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (imports.VirtualAddress == 0)
        return;
    for (auto *d = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR *>(base + imports.VirtualAddress); d->Name != 0;
         ++d) {
        auto *names = reinterpret_cast<const IMAGE_THUNK_DATA *>(base + (d->OriginalFirstThunk ? d->OriginalFirstThunk
                                                                                                  : d->FirstThunk));
        auto *slots = reinterpret_cast<IMAGE_THUNK_DATA *>(base + d->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal))
                continue;
            const auto *by_name = reinterpret_cast<const IMAGE_IMPORT_BY_NAME *>(base + names->u1.AddressOfData);
            for (const hook &h : hooks) {
                if (std::strcmp(reinterpret_cast<const char *>(by_name->Name), h.name) != 0)
                    continue;
                if (*h.real == nullptr)
                    *h.real = reinterpret_cast<void *>(slots->u1.Function);
                DWORD was;
                VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &was);
                slots->u1.Function = reinterpret_cast<ULONG_PTR>(h.function);
                VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, was, &was);
            }
        }
    }
}

// Why a word of KIVO_FAULTS is refused: its status, and the words that
// standard error gets.
struct refusal {
    UINT status;
    const char *why;
};

constexpr refusal fifth_fault{247, "is a fault past the four that fault_hook.dll takes"};
constexpr refusal out_of_range{246, "names a number out of range"};
constexpr refusal not_a_digit{245, "has a character where a digit must be"};
constexpr refusal unknown_kind{244, "names no kind of fault (E, H or Z)"};
constexpr refusal past_the_end{243, "has text past the fault's end"};

// Reads a decimal number from 1 to `most` at `at` into `value`, and moves
// `at` past it. Returns nullptr if it is one, or why it is refused.
const refusal *read_number(const char *&at, unsigned most, unsigned &value)
{
    if (*at < '0' || *at > '9')
        return &not_a_digit;
    value = 0;
    for (; *at >= '0' && *at <= '9'; ++at) {
        value = value * 10 + static_cast<unsigned>(*at - '0');
        if (value > most)
            return &out_of_range;
    }
    return value == 0 ? &out_of_range : nullptr;
}

// Reads the fault that begins at `at`, and ends at `end`, into `f`.
// Returns nullptr if it is one, or why it is refused.
const refusal *read_fault(const char *at, const char *end, fault &f)
{
    if (const refusal *wrong = read_number(at, most_calls, f.call))
        return wrong;
    if (at == end || *at++ != ':')
        return &not_a_digit;
    f.kind = at == end ? '\0' : *at++;
    if (f.kind == 'E') {
        unsigned error = 0;
        if (const refusal *wrong = read_number(at, 65535, error))
            return wrong;
        f.error = error;
    } else if (f.kind != 'H' && f.kind != 'Z') {
        return &unknown_kind;
    }
    f.again = at != end && *at == '+';
    if (f.again)
        ++at;
    return at == end ? nullptr : &past_the_end;
}

// Reads KIVO_FAULTS. If a word is not a fault, ends the program, which has
// not yet run, as the comment at the top says.
void read_faults()
{
    const char *at = std::getenv("KIVO_FAULTS");
    while (at != nullptr && *at != '\0') {
        if (*at == ' ') {
            ++at;
            continue;
        }
        const char *end = std::strchr(at, ' ');
        if (end == nullptr)
            end = at + std::strlen(at);
        const refusal *wrong = fault_count < sizeof faults / sizeof faults[0]
                                   ? read_fault(at, end, faults[fault_count++])
                                   : &fifth_fault;
        if (wrong != nullptr) {
            char line[160];
            const int length = std::snprintf(line, sizeof line, "fault_hook: '%.*s' %s\r\n",
                                             static_cast<int>(end - at < 64 ? end - at : 64), at, wrong->why);
            DWORD written;
            WriteFile(GetStdHandle(STD_ERROR_HANDLE), line, static_cast<DWORD>(length), &written, nullptr);
            TerminateProcess(GetCurrentProcess(), wrong->status);
        }
        at = end;
    }
}

// Writes the log, through the real functions, as the program ends.
void write_log()
{
    const char *name = std::getenv("KIVO_FAULT_LOG");
    if (name == nullptr || real_CreateFileA == nullptr)
        return;
    const HANDLE log = real_CreateFileA(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (log == INVALID_HANDLE_VALUE)
        return;
    for (unsigned n = 0; n < call_count; ++n) {
        const call_record &c = calls[n];
        char line[96], met[16] = "-";
        if (c.met != nullptr) {
            if (c.met->kind == 'E')
                std::snprintf(met, sizeof met, "E%lu%s", static_cast<unsigned long>(c.met->error),
                              c.met->again ? "+" : "");
            else
                std::snprintf(met, sizeof met, "%c%s", c.met->kind, c.met->again ? "+" : "");
        }
        const int length = std::snprintf(line, sizeof line, "%u %s %d %d %s\r\n", n + 1, c.function, c.file,
                                         c.returned ? 1 : 0, met);
        DWORD written;
        real_WriteFile(log, line, static_cast<DWORD>(length), &written, nullptr);
    }
    if (lost != 0) {
        char line[32];
        const int length = std::snprintf(line, sizeof line, "%u calls lost\r\n", lost);
        DWORD written;
        real_WriteFile(log, line, static_cast<DWORD>(length), &written, nullptr);
    }
    real_CloseHandle(log);
}

} // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        read_faults();
        patch(GetModuleHandleA(nullptr));
        if (const HMODULE crt = GetModuleHandleA("msvcrt.dll"))
            patch(crt);
    } else if (reason == DLL_PROCESS_DETACH) {
        write_log();
    }
    return TRUE;
}
