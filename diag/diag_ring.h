// The lock-free action log inside a DiagBlock, free of Win32 so that the
// claim / publish / read protocol runs natively under the sanitizers too.
//
// Every 32-bit flag and counter of the block is touched only through the
// atomic helpers below: the block is shared with another process, and the
// same protocol must hold between threads of one process.
//
// Writers:   diag_ring_append(block, "viewer-open-file", path, 0, tid, tick);
// Readers:   ActionSlot copy; if (diag_slot_try_read(&block->ring[i], &copy)) ...
#pragma once
#include <cstdint>

#include "diag/diag_block.h"

uint32_t diag_atomic_load(const uint32_t* field);
void diag_atomic_store(uint32_t* field, uint32_t value);
uint32_t diag_atomic_exchange(uint32_t* field, uint32_t value);
// 1 when *field was `expected` and is now `desired`.
int diag_atomic_claim(uint32_t* field, uint32_t expected, uint32_t desired);

// Appends one action: takes the next sequence number, claims its ring slot,
// fills it and releases it. `tag` may be null (empty name); `detail` may be
// null (empty detail). Texts are cut to 79 bytes and 1023 units and always
// terminated. Returns the sequence number, or 0 when the action was dropped:
// its slot was held by someone else (a writer 256 actions away or a reader),
// or a newer action had already been published there.
// Certain tags with a non-empty detail also fill the last-media slot.
uint32_t diag_ring_append(DiagBlock* block, const char* tag, const char16_t* detail, uint32_t value,
                          uint32_t thread_id, uint32_t tick);

// 1 when the tag marks a media file worth remembering in the last-media slot.
int diag_tag_is_media(const char* tag);

// Copies a slot under the same claim a writer uses, so the copy is never
// half-written: 1 copied (busy word 0 in the copy, texts terminated even when
// the other process left them open), 0 when the slot was held.
int diag_slot_try_read(ActionSlot* slot, ActionSlot* copy);

// The block's clean-exit mark and crash flags, written by the observed process.
void diag_block_mark_clean_exit(DiagBlock* block, uint32_t code);
