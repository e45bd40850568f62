// The diagnostics block: one page-file mapping shared by the observed process
// and its crash-monitor child. Both processes are copies of the same
// executable, but the layout is still fixed byte for byte, so a monitor never
// depends on how a compiler happens to lay out a structure.
//
// Text fields are UTF-16 (char16_t here, so the layout and the code that
// reads it also build natively; on Windows wchar_t has the same
// representation). The exception record and the thread context are kept as
// raw bytes of their x64 layouts; the offsets below name the fields the
// reports read, and the Win32 side checks them against the system headers.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/file_path.h"

enum : uint32_t {
    DIAG_MAGIC = 0x564C4331u,  // "VLC1"
    DIAG_BLOCK_SIZE = 684544u,
    DIAG_RING_SLOTS = 256u,
    DIAG_RING_MASK = 0xFFu,
    DIAG_PATH_UNITS = 32768u,
    DIAG_TAG_BYTES = 80u,        // at most 79 characters and the NUL
    DIAG_DETAIL_UNITS = 1024u,   // at most 1023 units and the NUL
    DIAG_EXCEPTION_RECORD_BYTES = 152u,
    DIAG_CONTEXT_BYTES = 1232u,
    DIAG_EXCEPTION_MAX_PARAMETERS = 15u,
};

// The block's layout keeps its own number; its path fields hold any path the
// rest of the program handles.
static_assert(static_cast<uint32_t>(DIAG_PATH_UNITS) == static_cast<uint32_t>(FILE_PATH_CAPACITY));

struct ActionSlot {
    uint32_t busy;       // 0 free, 1 held by a writer or a reader (compare-and-swap)
    uint32_t sequence;   // the action's number; its slot is ring[sequence & 0xFF]
    uint32_t thread_id;
    uint32_t tick;       // GetTickCount of the writer
    uint32_t value;      // meaning depends on the tag
    char name[DIAG_TAG_BYTES];
    char16_t detail[DIAG_DETAIL_UNITS];
};

struct DiagBlock {
    uint32_t magic;
    uint32_t size;
    uint32_t process_id;       // the observed process
    uint32_t clean_exit;       // 1 once the orderly exit was marked
    uint32_t crash_captured;   // 1 once the exception filter copied a crash
    uint32_t action_counter;   // sequence number of the latest action
    uint32_t crash_thread_id;
    uint32_t exit_code;        // stored with the clean-exit flag
    uint32_t keep_logs;
    uint32_t start_time[2];    // FILETIME (UTC): low, high; only 4-byte aligned
    char16_t program_path[DIAG_PATH_UNITS];
    char16_t log_path[DIAG_PATH_UNITS];   // written by the monitor
    ActionSlot last_media;
    ActionSlot ring[DIAG_RING_SLOTS];
    unsigned char exception_record[DIAG_EXCEPTION_RECORD_BYTES];
    unsigned char reserved[8];
    alignas(16) unsigned char context[DIAG_CONTEXT_BYTES];
};

static_assert(offsetof(ActionSlot, busy) == 0);
static_assert(offsetof(ActionSlot, sequence) == 4);
static_assert(offsetof(ActionSlot, thread_id) == 8);
static_assert(offsetof(ActionSlot, tick) == 12);
static_assert(offsetof(ActionSlot, value) == 16);
static_assert(offsetof(ActionSlot, name) == 20);
static_assert(offsetof(ActionSlot, detail) == 100);
static_assert(sizeof(ActionSlot) == 2148);

static_assert(offsetof(DiagBlock, magic) == 0);
static_assert(offsetof(DiagBlock, size) == 4);
static_assert(offsetof(DiagBlock, process_id) == 8);
static_assert(offsetof(DiagBlock, clean_exit) == 12);
static_assert(offsetof(DiagBlock, crash_captured) == 16);
static_assert(offsetof(DiagBlock, action_counter) == 20);
static_assert(offsetof(DiagBlock, crash_thread_id) == 24);
static_assert(offsetof(DiagBlock, exit_code) == 28);
static_assert(offsetof(DiagBlock, keep_logs) == 32);
static_assert(offsetof(DiagBlock, start_time) == 36);
static_assert(offsetof(DiagBlock, program_path) == 44);
static_assert(offsetof(DiagBlock, log_path) == 65580);
static_assert(offsetof(DiagBlock, last_media) == 131116);
static_assert(offsetof(DiagBlock, ring) == 133264);
static_assert(sizeof(DiagBlock::ring) == 549888);
static_assert(offsetof(DiagBlock, exception_record) == 683152);
static_assert(offsetof(DiagBlock, reserved) == 683304);
static_assert(offsetof(DiagBlock, context) == 683312);
static_assert(sizeof(DiagBlock) == DIAG_BLOCK_SIZE);

// Byte offsets inside the raw x64 EXCEPTION_RECORD copy.
enum : uint32_t {
    DIAG_ER_CODE = 0,         // u32
    DIAG_ER_FLAGS = 4,        // u32
    DIAG_ER_NESTED = 8,       // u64 pointer, cleared in the copy
    DIAG_ER_ADDRESS = 16,     // u64
    DIAG_ER_PARAM_COUNT = 24, // u32
    DIAG_ER_PARAMS = 32,      // 15 x u64
};

// Byte offsets inside the raw x64 CONTEXT copy.
enum : uint32_t {
    DIAG_CTX_EFLAGS = 68,  // u32
    DIAG_CTX_RAX = 120,
    DIAG_CTX_RCX = 128,
    DIAG_CTX_RDX = 136,
    DIAG_CTX_RBX = 144,
    DIAG_CTX_RSP = 152,
    DIAG_CTX_RBP = 160,
    DIAG_CTX_RSI = 168,
    DIAG_CTX_RDI = 176,
    DIAG_CTX_R8 = 184,
    DIAG_CTX_R9 = 192,
    DIAG_CTX_R10 = 200,
    DIAG_CTX_R11 = 208,
    DIAG_CTX_R12 = 216,
    DIAG_CTX_R13 = 224,
    DIAG_CTX_R14 = 232,
    DIAG_CTX_R15 = 240,
    DIAG_CTX_RIP = 248,
};

// One loaded module of the observed process, as the report lists it.
enum : uint32_t { DIAG_MODULE_MAX = 512u, DIAG_MODULE_PATH_UNITS = 260u };
struct ModuleRecord {
    uint64_t base;
    uint32_t size;
    char16_t path[DIAG_MODULE_PATH_UNITS];
};
