/*
 * Holds the lock-free action ring and the atomic helpers through which every shared 32-bit field
 * of a DiagBlock is accessed. Each slot has a busy word claimed by a compare-exchange from 0 to 1.
 * Writers in diag_ring_append and readers in diag_slot_try_read both hold it while touching the
 * payload and release it by exchanging 0, so a copy is never half-written and a contender gives up
 * instead of waiting. A shared counter hands out sequence numbers, which pick a slot by masking.
 * Appends with a media tag and a detail also copy the slot into last_media under that slot's own
 * claim.
 */
#include "diag/diag_ring.h"

#include <atomic>
#include <cstring>

namespace {

static_assert(std::atomic_ref<uint32_t>::is_always_lock_free,
              "the block is shared between processes: only lock-free atomics are address-free");
// atomic_ref needs the referenced object aligned to required_alignment; naturally aligned uint32_t
// fields meet it.
static_assert(alignof(uint32_t) >= std::atomic_ref<uint32_t>::required_alignment);

std::atomic_ref<uint32_t> atomic_field(const uint32_t* field)
{
    // atomic_ref needs a non-const object, so the cast lets the load path take const pointers; a
    // load never writes.
    return std::atomic_ref<uint32_t>(*const_cast<uint32_t*>(field));
}

// Matched exactly, with strcmp, by diag_tag_is_media.
const char* const kMediaTags[] = {
    "video-playback-request",
    "video-thumbnail-request",
    "mf-thumbnail-open",
    "intentional-crash-selftest",
};

// The acq_rel exchange makes the payload writes visible to whoever next claims the slot from 0.
void release_slot(ActionSlot* slot) { diag_atomic_exchange(&slot->busy, 0); }

// Copies at most DIAG_TAG_BYTES - 1 bytes and terminates.
void copy_tag(char* out, const char* tag)
{
    // A null tag yields an empty name, and longer tags are cut to DIAG_TAG_BYTES - 1 bytes.
    size_t n = 0;
    if (tag)
        while (n < DIAG_TAG_BYTES - 1 && tag[n])
            ++n;
    if (n)
        std::memcpy(out, tag, n);
    out[n] = '\0';
}

void copy_detail(char16_t* out, const char16_t* detail)
{
    // Same rule as for tags, counted in UTF-16 units: a null detail becomes empty, and longer text
    // is cut.
    size_t n = 0;
    if (detail)
        while (n < DIAG_DETAIL_UNITS - 1 && detail[n])
            ++n;
    if (n)
        std::memcpy(out, detail, n * sizeof(char16_t));
    out[n] = u'\0';
}

// Everything of a slot but its busy word, which stays with its owner.
void copy_payload(ActionSlot* to, const ActionSlot* from)
{
    to->sequence = from->sequence;
    to->thread_id = from->thread_id;
    to->tick = from->tick;
    to->value = from->value;
    std::memcpy(to->name, from->name, sizeof to->name);
    std::memcpy(to->detail, from->detail, sizeof to->detail);
}

}  // namespace

uint32_t diag_atomic_load(const uint32_t* field) { return atomic_field(field).load(std::memory_order_acquire); }

void diag_atomic_store(uint32_t* field, uint32_t value) { atomic_field(field).store(value, std::memory_order_release); }

uint32_t diag_atomic_exchange(uint32_t* field, uint32_t value)
{
    return atomic_field(field).exchange(value, std::memory_order_acq_rel);
}

int diag_atomic_claim(uint32_t* field, uint32_t expected, uint32_t desired)
{
    return atomic_field(field).compare_exchange_strong(expected, desired, std::memory_order_acq_rel,
                                                       std::memory_order_acquire)
               ? 1
               : 0;
}

int diag_tag_is_media(const char* tag)
{
    if (!tag)
        return 0;
    for (const char* media : kMediaTags)
        if (std::strcmp(tag, media) == 0)
            return 1;
    return 0;
}

uint32_t diag_ring_append(DiagBlock* block, const char* tag, const char16_t* detail, uint32_t value,
                          uint32_t thread_id, uint32_t tick)
{
    // fetch_add returns the old value, so the first sequence is 1 and 0 can mark a slot never
    // written. Example with 256 slots: counter 255 gives sequence 256, which masks to slot 0.
    const uint32_t sequence = atomic_field(&block->action_counter).fetch_add(1, std::memory_order_acq_rel) + 1;
    ActionSlot* slot = &block->ring[sequence & DIAG_RING_MASK];
    // A held slot drops the action at once; the sequence number is still used up, and readers will
    // find that slot's sequence does not match.
    if (!diag_atomic_claim(&slot->busy, 0, 1))
        return 0;

    // A writer 256 actions ahead may have won the slot first; its action is
    // the one a reader looks for there, so the older one gives way.
    if (slot->sequence != 0 && static_cast<int32_t>(slot->sequence - sequence) > 0) {
        release_slot(slot);
        return 0;
    }

    slot->sequence = sequence;
    slot->thread_id = thread_id;
    slot->value = value;
    slot->tick = tick;
    copy_tag(slot->name, tag);
    copy_detail(slot->detail, detail);

    // last_media is updated only for media tags with a non-empty detail; when it is held, the
    // update is skipped rather than awaited.
    if (slot->detail[0] && diag_tag_is_media(slot->name)) {
        ActionSlot* media = &block->last_media;
        if (diag_atomic_claim(&media->busy, 0, 1)) {
            copy_payload(media, slot);
            release_slot(media);
        }
    }
    release_slot(slot);
    return sequence;
}

int diag_slot_try_read(ActionSlot* slot, ActionSlot* copy)
{
    if (!diag_atomic_claim(&slot->busy, 0, 1))
        return 0;
    copy_payload(copy, slot);
    release_slot(slot);
    // The copy's busy word is zeroed and both texts are terminated, since the other process may
    // have left them unterminated.
    copy->busy = 0;
    copy->name[DIAG_TAG_BYTES - 1] = '\0';
    copy->detail[DIAG_DETAIL_UNITS - 1] = u'\0';
    return 1;
}

void diag_block_mark_clean_exit(DiagBlock* block, uint32_t code)
{
    // The code is stored before clean_exit is raised, so a reader that sees clean_exit set with
    // acquire also sees the code.
    diag_atomic_store(&block->exit_code, code);
    diag_atomic_exchange(&block->clean_exit, 1);
}
