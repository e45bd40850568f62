/*
 * Formats the monitor's texts onto a DiagSink from a shared DiagBlock and from facts the caller
 * has already gathered: the log banner, drained action lines, heartbeat and exit lines, the crash
 * report body and the minidump result. The exception record and register context are raw byte
 * copies, so they are read by offset through memcpy. Ring slots are read only through
 * diag_slot_try_read copies. diag_drain_actions returns the last sequence it reached, and the
 * caller hands that back on the next call so each action is written once. The report body writes
 * the header, then either the exception and registers or the abnormal-exit lines, then the last
 * media slot, the newest ring contents and the module list.
 */
#include "diag/diag_report_text.h"

#include <cstring>

#include "diag/diag_ring.h"

const char kDiagProductLine[] = "Velisk 0.2 Build 16 + XCF groups + Crash3";

namespace {

// UTF-8 byte-order mark, written at the start of the banner and again at the start of the report
// body.
const char kByteOrderMark[] = "\xEF\xBB\xBF";

// memcpy reads from any offset of the raw byte copy without needing uint32_t alignment.
uint32_t read_u32(const unsigned char* bytes, uint32_t offset)
{
    uint32_t value;
    std::memcpy(&value, bytes + offset, sizeof value);
    return value;
}

unsigned long long read_u64(const unsigned char* bytes, uint32_t offset)
{
    uint64_t value;
    std::memcpy(&value, bytes + offset, sizeof value);
    return value;
}

// One 64-bit register from the raw CONTEXT copy, at a DIAG_CTX_ offset that the session's
// static_asserts tie to the real layout.
unsigned long long reg(const DiagBlock* block, uint32_t offset) { return read_u64(block->context, offset); }

void write_exception(const DiagSink* sink, const DiagBlock* block, const DiagReportFacts* facts)
{
    const unsigned char* record = block->exception_record;
    const unsigned long long address = read_u64(record, DIAG_ER_ADDRESS);
    diag_sink_printf(sink, "Unhandled exception: 0x%08x; thread=%u; address=0x%016llx; flags=0x%x\r\n",
                     read_u32(record, DIAG_ER_CODE), block->crash_thread_id, address, read_u32(record, DIAG_ER_FLAGS));
    // The count comes from the other process's copy; clamping keeps the loop inside the copied
    // record.
    uint32_t parameters = read_u32(record, DIAG_ER_PARAM_COUNT);
    if (parameters > DIAG_EXCEPTION_MAX_PARAMETERS)
        parameters = DIAG_EXCEPTION_MAX_PARAMETERS;
    for (uint32_t i = 0; i < parameters; ++i)
        diag_sink_printf(sink, "ExceptionInfo[%u]=0x%016llx\r\n", i, read_u64(record, DIAG_ER_PARAMS + 8 * i));

    diag_sink_printf(sink, "RIP=%016llx RSP=%016llx RBP=%016llx EFlags=%08x\r\n", reg(block, DIAG_CTX_RIP),
                     reg(block, DIAG_CTX_RSP), reg(block, DIAG_CTX_RBP), read_u32(block->context, DIAG_CTX_EFLAGS));
    diag_sink_printf(sink, "RAX=%016llx RBX=%016llx RCX=%016llx RDX=%016llx\r\n", reg(block, DIAG_CTX_RAX),
                     reg(block, DIAG_CTX_RBX), reg(block, DIAG_CTX_RCX), reg(block, DIAG_CTX_RDX));
    diag_sink_printf(sink, "RSI=%016llx RDI=%016llx R8=%016llx R9=%016llx\r\n", reg(block, DIAG_CTX_RSI),
                     reg(block, DIAG_CTX_RDI), reg(block, DIAG_CTX_R8), reg(block, DIAG_CTX_R9));
    diag_sink_printf(sink, "R10=%016llx R11=%016llx R12=%016llx R13=%016llx R14=%016llx R15=%016llx\r\n",
                     reg(block, DIAG_CTX_R10), reg(block, DIAG_CTX_R11), reg(block, DIAG_CTX_R12),
                     reg(block, DIAG_CTX_R13), reg(block, DIAG_CTX_R14), reg(block, DIAG_CTX_R15));

    // The first module whose range holds the address is named. Comparing address - base against
    // size avoids overflowing base + size. Example: base 0x140000000, size 0x200000 and address
    // 0x140001234 give RVA 0x1234.
    for (uint32_t i = 0; i < facts->module_count; ++i) {
        const ModuleRecord* module = &facts->modules[i];
        if (address >= module->base && address - module->base < module->size) {
            diag_sink_text(sink, "Fault module: ");
            diag_sink_wide(sink, module->path, DIAG_MODULE_PATH_UNITS);
            diag_sink_printf(sink, " + 0x%llx (RVA)\r\n", address - module->base);
            break;
        }
    }
}

void write_last_media(const DiagSink* sink, DiagBlock* block)
{
    ActionSlot copy;
    // When a writer holds the last-media slot, the whole line is left out.
    if (!diag_slot_try_read(&block->last_media, &copy))
        return;
    diag_sink_printf(sink, "Last media path observation: tick=%u tid=%u %s | ", copy.tick, copy.thread_id, copy.name);
    diag_sink_wide(sink, copy.detail, DIAG_DETAIL_UNITS);
    diag_sink_text(sink, "\r\n");
}

void write_recent_actions(const DiagSink* sink, DiagBlock* block)
{
    diag_sink_text(sink, "\r\nRecent actions (tick=milliseconds since boot; paths may be truncated at 1023 UTF-16 "
                         "units):\r\n");
    const uint32_t counter = diag_atomic_load(&block->action_counter);
    // Only the newest slots can still hold actions; before the ring has filled, count is just the
    // counter.
    const uint32_t count = counter < DIAG_RING_SLOTS ? counter : DIAG_RING_SLOTS;
    for (uint32_t i = 0; i < count; ++i) {
        // Example: counter 300 with 256 slots gives count 256 and sequences 45 through 300. A held
        // slot, or one whose stored sequence differs because it was reused or never filled, is
        // skipped silently.
        const uint32_t sequence = counter - count + 1 + i;
        ActionSlot copy;
        if (diag_slot_try_read(&block->ring[sequence & DIAG_RING_MASK], &copy) && copy.sequence == sequence)
            diag_write_action_line(sink, &copy);
    }
}

void write_modules(const DiagSink* sink, const DiagReportFacts* facts)
{
    diag_sink_printf(sink, "\r\nLoaded modules: %u (snapshot tick=%u, maximum %u; presence does not prove fault)\r\n",
                     facts->module_count, facts->snapshot_tick, static_cast<unsigned>(DIAG_MODULE_MAX));
    for (uint32_t i = 0; i < facts->module_count; ++i) {
        const ModuleRecord* module = &facts->modules[i];
        diag_sink_printf(sink, "%016llx size=%08x ", static_cast<unsigned long long>(module->base), module->size);
        diag_sink_wide(sink, module->path, DIAG_MODULE_PATH_UNITS);
        diag_sink_text(sink, "\r\n");
    }
}

}  // namespace

void diag_write_banner(const DiagSink* sink, const DiagBlock* block)
{
    diag_sink_text(sink, kByteOrderMark);
    diag_sink_printf(sink,
                     "%s\r\nDiagnostic session started. Local file only; time values below are boot "
                     "milliseconds.\r\nExecutable: ",
                     kDiagProductLine);
    diag_sink_wide(sink, block->program_path, DIAG_PATH_UNITS);
    // keep_logs is printed as the clean-exit retention setting.
    diag_sink_printf(sink, "\r\nPID=%u; clean-exit retention=%u\r\n", block->process_id, block->keep_logs);
}

void diag_write_action_line(const DiagSink* sink, const ActionSlot* copy)
{
    diag_sink_printf(sink, "#%u tick=%u tid=%u detail=0x%08x %s | ", copy->sequence, copy->tick, copy->thread_id,
                     copy->value, copy->name);
    diag_sink_wide(sink, copy->detail, DIAG_DETAIL_UNITS);
    diag_sink_text(sink, "\r\n");
}

uint32_t diag_drain_actions(const DiagSink* sink, DiagBlock* block, uint32_t last)
{
    const uint32_t current = diag_atomic_load(&block->action_counter);
    // Unsigned subtraction survives the counter wrapping: last 0xFFFFFFF0 and current 0x10 give
    // count 0x20.
    uint32_t count = current - last;
    if (count > DIAG_RING_SLOTS) {
        // Example: last 100 and current 400 give count 300, so a line reports 44 lost actions, and
        // sequences 145 through 400 follow.
        diag_sink_printf(sink, "[log queue overrun: %u older actions unavailable]\r\n", count - DIAG_RING_SLOTS);
        count = DIAG_RING_SLOTS;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t sequence = current - count + 1 + i;
        ActionSlot copy;
        // A slot held by a writer or another reader still gets a line, so the gap is visible.
        if (!diag_slot_try_read(&block->ring[sequence & DIAG_RING_MASK], &copy)) {
            diag_sink_printf(sink, "#%u [action incomplete/busy]\r\n", sequence);
            continue;
        }
        // A mismatch means the slot now holds a different action; it is skipped without a line.
        if (copy.sequence == sequence)
            diag_write_action_line(sink, &copy);
    }
    // current is returned even for skipped or busy slots, so they are not retried on the next
    // drain.
    return current;
}

void diag_write_heartbeat(const DiagSink* sink, uint32_t tick, uint32_t last_action)
{
    diag_sink_printf(sink, "Heartbeat tick=%u process=running last_action=%u\r\n", tick, last_action);
}

void diag_write_clean_exit(const DiagSink* sink, uint32_t exit_code)
{
    diag_sink_printf(sink, "Clean process exit: %u\r\n", exit_code);
}

void diag_write_wait_failed(const DiagSink* sink, uint32_t error)
{
    diag_sink_printf(sink, "Monitor wait failed: %u\r\n", error);
}

void diag_write_setup_failure(const DiagSink* sink, uint32_t error)
{
    // Used when setup failed and no block exists; the product line stands in for the banner.
    diag_sink_printf(sink, "%s\r\nCrash reporter SETUP FAILED; Win32 error=%u. No crash interception installed.\r\n",
                     kDiagProductLine, error);
}

void diag_write_report_body(const DiagSink* sink, DiagBlock* block, const DiagReportFacts* facts)
{
    diag_sink_text(sink, "\r\n=== CRASH / ABNORMAL EXIT REPORT ===\r\n");
    // The report body gets its own byte-order mark after its separator line.
    diag_sink_text(sink, kByteOrderMark);
    diag_sink_printf(sink, "%s\r\nLocal crash report; no upload. Times are UTC.\r\n", kDiagProductLine);
    const DiagUtcTime* now = &facts->now;
    diag_sink_printf(sink, "Report UTC: %04u-%02u-%02u %02u:%02u:%02u\r\nPID=%u; reporter PID=%u\r\n", now->year,
                     now->month, now->day, now->hour, now->minute, now->second, block->process_id,
                     facts->monitor_process_id);
    diag_sink_text(sink, "Executable: ");
    diag_sink_wide(sink, block->program_path, DIAG_PATH_UNITS);
    diag_sink_text(sink, "\r\n");
    if (facts->have_exe_info)
        diag_sink_printf(sink, "EXE bytes: %llu; filetime: %08x%08x\r\n",
                         static_cast<unsigned long long>(facts->exe_bytes), facts->exe_write_time_high,
                         facts->exe_write_time_low);

    // The exception filter sets crash_captured only after copying the record and context. Without
    // it, only the exit code that the caller observed is reported.
    if (diag_atomic_load(&block->crash_captured))
        write_exception(sink, block, facts);
    else
        diag_sink_printf(sink,
                         "Process ended without clean shutdown; exit code=0x%08x.\r\nNo exception context captured "
                         "(e.g. forced termination or fail-fast).\r\n",
                         facts->exit_code);

    write_last_media(sink, block);
    write_recent_actions(sink, block);
    write_modules(sink, facts);
}

void diag_write_dump_result(const DiagSink* sink, DiagDumpOutcome outcome, uint32_t error, const char16_t* dump_path)
{
    switch (outcome) {
    case DIAG_DUMP_WRITTEN:
        // A written dump always reports error 0, with the dump path on the following line.
        diag_sink_printf(sink, "\r\nMinidump: %s; Win32 error=%u\r\n", "written", 0u);
        diag_sink_wide(sink, dump_path, DIAG_PATH_UNITS);
        diag_sink_text(sink, "\r\n");
        break;
    case DIAG_DUMP_FAILED:
        diag_sink_printf(sink, "\r\nMinidump: %s; Win32 error=%u\r\n", "FAILED", error);
        break;
    case DIAG_DUMP_UNAVAILABLE:
        diag_sink_printf(sink, "\r\nMinidump unavailable; Win32 error=%u\r\n", error);
        break;
    case DIAG_DUMP_NOT_TAKEN:
        diag_sink_text(sink, "\r\nNo dump: process is no longer available or no exception was captured.\r\n");
        break;
    }
}
