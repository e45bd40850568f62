/*
 * While a recorder is alive it is the modal hook's context: record_box stores each box's caption,
 * text (null as empty) and type, and returns answer instead of showing anything.
 */
#include "tests/support/modal_recorder.h"

#include "core/ui_modal.h"

namespace {

int record_box(void* context, const wchar_t* caption, const wchar_t* text, UINT type)
{
    auto* recorder = static_cast<ModalRecorder*>(context);
    recorder->boxes.push_back({caption ? caption : L"", text ? text : L"", type});
    return recorder->answer;
}

}  // namespace

ModalRecorder::ModalRecorder(int answer_) : answer(answer_) { ui_modal_set_hook(record_box, this); }

ModalRecorder::~ModalRecorder() { ui_modal_set_hook(nullptr, nullptr); }
