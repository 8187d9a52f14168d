/*
 * Shows the system's open dialog for three channel methods and returns the chosen paths as UTF-8.
 * Handle turns the method name into dialog options, RunDialog sets up and shows the dialog, and
 * itemPath reads each result's path. The call returns only after the dialog closes. Cancelling
 * gives an empty result, while a dialog that cannot be created is an error.
 */
#include "common/text_conversion.h"
#include "foundation/platform/channel_names.h"
#include "plugins/plugin_entry_points.h"
#include "plugins/support/channel_plugin.h"
#include "plugins/support/dialog_inputs.h"

#include <shobjidl.h>

#include <vector>

namespace navira::plugins {

namespace {

// Releases a COM interface when it goes out of scope.
template<typename Interface>
struct ComReference
{
    Interface *pointer = nullptr;
    ~ComReference()
    {
        // Stays null when the call that should have filled it failed, and then there is nothing to
        // release.
        if (pointer) {
            pointer->Release();
        }
    }
    // For calls that hand out an interface. It does not release a pointer already held, so use it
    // only while the reference is empty.
    Interface **out() { return &pointer; }
    Interface *operator->() const { return pointer; }
};

std::string itemPath(IShellItem *item)
{
    wchar_t *path = nullptr;
    std::string converted;
    if (SUCCEEDED(item->GetDisplayName(SIGDN_FILESYSPATH, &path))) {
        converted = host::Utf16ToUtf8(path);
    }
    // Reached on failure too, where `path` may still be null; CoTaskMemFree accepts that.
    CoTaskMemFree(path);
    return converted;
}

// The system's open dialog (IFileOpenDialog), modal over the main window.
class FileSelectorPlugin : public ChannelPlugin
{
public:
    explicit FileSelectorPlugin(NaviraPluginRegistrarRef registrar)
        : ChannelPlugin(registrar, platform::kFileSelectorChannel)
    {}

protected:
    Json Handle(const std::string &method, const Json &arguments) override
    {
        FILEOPENDIALOGOPTIONS mode = 0;
        if (method == "openFile") {
            mode = FOS_FILEMUSTEXIST;
        } else if (method == "openFiles") {
            mode = FOS_FILEMUSTEXIST | FOS_ALLOWMULTISELECT;
        } else if (method == "getDirectoryPath") {
            mode = FOS_PICKFOLDERS;
        } else {
            // Must not return: the code below would open a dialog with no mode set.
            NotImplemented(method);
        }
        const std::vector<std::string> picked = RunDialog(mode, arguments);
        // The answer's shape follows the method: "openFiles" gives an array, empty on cancel, and
        // the other two give one path or null.
        if (mode & FOS_ALLOWMULTISELECT) {
            return Json(picked);
        }
        return picked.empty() ? Json(nullptr) : Json(picked.front());
    }

private:
    std::vector<std::string> RunDialog(FILEOPENDIALOGOPTIONS mode, const Json &arguments)
    {
        const std::vector<FileTypeFilter> filters = FileDialogFilters(arguments);
        ComReference<IFileOpenDialog> dialog;
        if (FAILED(CoCreateInstance(
                CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(dialog.out())))) {
            throw PluginError("dialog_unavailable", "the open dialog cannot be created");
        }
        FILEOPENDIALOGOPTIONS options = 0;
        dialog->GetOptions(&options);
        // Added to the dialog's default options instead of replacing them. FOS_FORCEFILESYSTEM
        // limits the choice to items with a file system path, which itemPath needs.
        dialog->SetOptions(options | mode | FOS_FORCEFILESYSTEM);
        std::vector<COMDLG_FILTERSPEC> specs;
        for (const FileTypeFilter &filter : filters) {
            // The specs only point into the strings of `filters`, so the loop must take each
            // filter by reference and `filters` must outlive the specs.
            specs.push_back({filter.label.c_str(), filter.pattern.c_str()});
        }
        if (!specs.empty()) {
            dialog->SetFileTypes(static_cast<UINT>(specs.size()), specs.data());
        }
        const Json initialDirectory = arguments.value("initialDirectory", Json(""));
        const std::wstring initial = initialDirectory.is_string()
                                         ? host::Utf8ToUtf16(initialDirectory.get<std::string>())
                                         : std::wstring();
        ComReference<IShellItem> folder;
        // A start folder that is missing or cannot be parsed is no error: the dialog then opens
        // where it would by default.
        if (!initial.empty()
            && SUCCEEDED(SHCreateItemFromParsingName(
                initial.c_str(), nullptr, IID_PPV_ARGS(folder.out())))) {
            dialog->SetFolder(folder.pointer);
        }
        const Json confirm = arguments.value("confirmButtonText", Json(""));
        // Without a text of its own the button keeps the system's label.
        if (confirm.is_string() && !confirm.get<std::string>().empty()) {
            dialog->SetOkButtonLabel(host::Utf8ToUtf16(confirm.get<std::string>()).c_str());
        }
        // Cancelling is no error: nothing was picked.
        if (FAILED(dialog->Show(TopLevelWindow()))) {
            // Show reports a cancel as a failure code, so other failures of Show end here as well.
            return {};
        }
        ComReference<IShellItemArray> results;
        if (FAILED(dialog->GetResults(results.out()))) {
            return {};
        }
        // Starts at 0, so if GetCount fails the loop does not run.
        DWORD count = 0;
        results->GetCount(&count);
        std::vector<std::string> picked;
        for (DWORD i = 0; i < count; ++i) {
            // Declared inside the loop so that each item is released at the end of its round and
            // the next starts empty.
            ComReference<IShellItem> item;
            if (SUCCEEDED(results->GetItemAt(i, item.out()))) {
                const std::string path = itemPath(item.pointer);
                // An item without a file system path comes back empty and is left out, so there
                // can be fewer paths than items picked.
                if (!path.empty()) {
                    picked.push_back(path);
                }
            }
        }
        return picked;
    }
};

}  // namespace

}  // namespace navira::plugins

void NaviraFileSelectorPluginRegister(NaviraPluginRegistrarRef registrar)
{
    using navira::plugins::ChannelPlugin;
    ChannelPlugin::Install(new navira::plugins::FileSelectorPlugin(registrar));
}
