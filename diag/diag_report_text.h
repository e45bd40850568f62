// Every text the crash monitor writes: the banner of the diagnostic log, the
// drained actions, heartbeats, the crash / abnormal-exit report and the
// minidump result. Free of Win32: the monitor collects the facts (time,
// modules, file attributes) and these functions only format them.
#pragma once
#include <cstdint>

#include "diag/diag_block.h"
#include "diag/diag_names.h"
#include "diag/diag_text.h"

extern const char kDiagProductLine[];  // "Velisk 0.2 Build 16 + XCF groups + Crash3"

// Byte-order mark, product line, session line, executable and PID line.
void diag_write_banner(const DiagSink* sink, const DiagBlock* block);

// Writes the actions logged after `last` (an overrun line when more than 256
// are new; "[action incomplete/busy]" for a slot held by a writer; slots that
// were reused meanwhile are skipped). Returns the new last sequence.
uint32_t diag_drain_actions(const DiagSink* sink, DiagBlock* block, uint32_t last);

// "#%lu tick=%lu tid=%lu detail=0x%08lx %s | <detail>\r\n" of a copied slot.
void diag_write_action_line(const DiagSink* sink, const ActionSlot* copy);

void diag_write_heartbeat(const DiagSink* sink, uint32_t tick, uint32_t last_action);
void diag_write_clean_exit(const DiagSink* sink, uint32_t exit_code);
void diag_write_wait_failed(const DiagSink* sink, uint32_t error);
void diag_write_setup_failure(const DiagSink* sink, uint32_t error);

struct DiagReportFacts {
    DiagUtcTime now;              // time of the report (UTC)
    uint32_t monitor_process_id;
    int have_exe_info;            // the program file's attributes could be read
    uint64_t exe_bytes;
    uint32_t exe_write_time_high;
    uint32_t exe_write_time_low;
    uint32_t exit_code;           // the observed process's, used when no crash was captured
    const ModuleRecord* modules;
    uint32_t module_count;
    uint32_t snapshot_tick;
};

// The report up to and including the module list: header, exception and
// registers or the abnormal-exit lines, the last media file, the recent
// actions and the modules.
void diag_write_report_body(const DiagSink* sink, DiagBlock* block, const DiagReportFacts* facts);

enum DiagDumpOutcome {
    DIAG_DUMP_WRITTEN,      // path given
    DIAG_DUMP_FAILED,       // error given; the partial file has been deleted
    DIAG_DUMP_UNAVAILABLE,  // dbghelp, its function or the dump file missing; error given
    DIAG_DUMP_NOT_TAKEN,    // process gone or no exception captured
};
void diag_write_dump_result(const DiagSink* sink, DiagDumpOutcome outcome, uint32_t error,
                            const char16_t* dump_path);
