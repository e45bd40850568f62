#include "core/ui_modal.h"

#include <cstdio>
#include <cwchar>
#include <mutex>

namespace {

UiModalHook g_modal_hook;
void* g_modal_context;
std::mutex g_script_lock;
long g_script_line;

UiModalDialogHook g_dialog_hook;
void* g_dialog_context;

// One ui_modal_dialog_box call on this thread. The dialog procedure that
// Windows calls is modal_dialog_proc; it finds the caller's procedure here by
// the dialog's window. Messages such as WM_SETFONT arrive before
// WM_INITDIALOG, so the window is bound to the innermost call by its first
// message, not by WM_INITDIALOG's parameter.
struct ModalDialogCall {
    DLGPROC proc;
    LPARAM param;
    UiModalDialogHook hook;
    void* hook_context;
    HWND dialog;
    ModalDialogCall* outer;
};

thread_local ModalDialogCall* t_dialog_calls;

ModalDialogCall* find_dialog_call(HWND dialog)
{
    for (ModalDialogCall* call = t_dialog_calls; call; call = call->outer) {
        if (call->dialog == dialog)
            return call;
    }
    // A dialog's first message: the innermost call, still unbound, created it.
    if (t_dialog_calls && !t_dialog_calls->dialog) {
        t_dialog_calls->dialog = dialog;
        return t_dialog_calls;
    }
    return nullptr;
}

INT_PTR CALLBACK modal_dialog_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    ModalDialogCall* call = find_dialog_call(dialog);
    if (!call)
        return FALSE;
    if (message != WM_INITDIALOG)
        return call->proc(dialog, message, wparam, lparam);
    const INT_PTR result = call->proc(dialog, message, wparam, call->param);
    if (call->hook)
        call->hook(call->hook_context, dialog);
    return result;
}

// Reads answer number `index` (0-based) from the script; -1 when there is none.
int script_answer(const wchar_t* script, long index)
{
    FILE* file = _wfopen(script, L"rb");
    if (!file)
        return -1;
    char line[64];
    int answer = -1;
    for (long i = 0; fgets(line, sizeof line, file); ++i) {
        if (i == index) {
            answer = atoi(line);
            break;
        }
    }
    fclose(file);
    return answer;
}

void script_log(const wchar_t* script, const wchar_t* caption, const wchar_t* text, int answer)
{
    wchar_t log_path[MAX_PATH + 8];
    if (_snwprintf(log_path, MAX_PATH + 8, L"%ls.log", script) < 0)
        return;
    log_path[MAX_PATH + 7] = 0;
    FILE* log = _wfopen(log_path, L"ab");
    if (!log)
        return;
    // UTF-8 so that test scripts on the Linux side read it as text.
    char buffer[8192];
    wchar_t wide[4096];
    _snwprintf(wide, 4096, L"%ls\t%ls\t%d\n", caption ? caption : L"", text ? text : L"", answer);
    wide[4095] = 0;
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide, -1, buffer, sizeof buffer, nullptr, nullptr);
    if (bytes > 1)
        fwrite(buffer, 1, static_cast<size_t>(bytes - 1), log);
    fclose(log);
}

}  // namespace

void ui_modal_set_hook(UiModalHook hook, void* context)
{
    g_modal_hook = hook;
    g_modal_context = context;
}

int ui_modal_message_box(HWND owner, const wchar_t* text, const wchar_t* caption, UINT type)
{
    if (g_modal_hook)
        return g_modal_hook(g_modal_context, caption, text, type);

    wchar_t script[MAX_PATH];
    const DWORD length = GetEnvironmentVariableW(L"VELISK_MODAL_SCRIPT", script, MAX_PATH);
    if (length > 0 && length < MAX_PATH) {
        std::lock_guard<std::mutex> hold(g_script_lock);
        int answer = script_answer(script, g_script_line++);
        if (answer <= 0)
            answer = IDCANCEL;
        script_log(script, caption, text, answer);
        return answer;
    }
    return MessageBoxW(owner, text, caption, type);
}

void ui_modal_set_dialog_hook(UiModalDialogHook hook, void* context)
{
    g_dialog_hook = hook;
    g_dialog_context = context;
}

INT_PTR ui_modal_dialog_box(HINSTANCE instance, const wchar_t* template_name, HWND owner, DLGPROC proc,
                            LPARAM param)
{
    ModalDialogCall call = {proc, param, g_dialog_hook, g_dialog_context, nullptr, t_dialog_calls};
    t_dialog_calls = &call;
    const INT_PTR result = DialogBoxParamW(instance, template_name, owner, modal_dialog_proc, 0);
    t_dialog_calls = call.outer;
    return result;
}
