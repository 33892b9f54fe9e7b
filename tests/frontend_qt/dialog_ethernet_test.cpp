// The ethernet dialog over the real cartridge and packet-capture layer: the
// interfaces it offers are the ones libpcap lists (the host's own library
// or the stand-in), OK stores through the cartridge's own settings and
// Cancel stores nothing; without capture (no library, or a library that
// lists nothing) the log says why, the cartridge is marked unusable and the
// dialog explains with its controls locked, then closes.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "core/resources.h"
#include "core/ui_services.h"
#include "frontend/qt/dialog_other_qt.h"
#include "frontend/ui.h"
#include "host/tfearch.h"
#include "machine/tfe/tfe.h"
#include "support/log_capture.h"
#include "frontend_qt/offscreen_app.h"

namespace {

// Library names to try in order, ended by a null pointer.
const char *const standin_names[] = {PCAP_STANDIN, nullptr};
const char *const missing_names[] = {"libpcap-not-here.so.1", "libpcap-not-here.so.0.8", nullptr};

template <typename F> F standin(const char *name)
{
    void *handle = dlopen(PCAP_STANDIN, RTLD_NOW | RTLD_NOLOAD);
    void *fn = handle != nullptr ? dlsym(handle, name) : nullptr;
    // Gives back only the reference taken above. The library stays loaded through the capture
    // layer's own handle, so the function pointer remains usable until that is released.
    if (handle != nullptr)
        dlclose(handle);
    return reinterpret_cast<F>(fn);
}

// ---- the message box, and the dialog's controls while it is up ------------------------

struct locked_controls {
    // What the dialog looked like at the moment the box came up. The texts are copied, because the
    // dialog is gone by the time the test checks them.
    bool found, ethernet_enabled, ethernet_label_enabled, ok_enabled;
    std::string name, description;
};
struct shown_box {
    std::string text, title;
    int style;
    locked_controls dialog;
};
std::vector<shown_box> boxes;

// The dialog that is being built while the box is up: it is never shown,
// so it is looked for among all widgets.
locked_controls look_at_dialog()
{
    // Starts with found false and all else false or empty, so a box raised with no ethernet dialog
    // around is told apart from one over a locked dialog.
    locked_controls seen{};
    for (QWidget *w : QApplication::allWidgets()) {
        auto *d = qobject_cast<QDialog *>(w);
        if (d == nullptr || d->windowTitle() != "Ethernet Settings")
            continue;
        auto *ethernet = d->findChild<QComboBox *>(QStringLiteral("ETHERNET_ACTIVE"));
        auto *ok = d->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok);
        auto *name = d->findChild<QLabel *>(QStringLiteral("adapterName"));
        auto *description = d->findChild<QLabel *>(QStringLiteral("adapterDescription"));
        if (ethernet == nullptr || ok == nullptr || name == nullptr || description == nullptr)
            continue;
        // The caption belonging to the combo box is found by its buddy link, as it is not looked
        // up by name. Without such a label the state counts as disabled.
        QLabel *label = nullptr;
        for (QLabel *l : d->findChildren<QLabel *>())
            if (l->buddy() == ethernet)
                label = l;
        seen = {true, ethernet->isEnabled(), label != nullptr && label->isEnabled(), ok->isEnabled(),
                name->text().toStdString(), description->text().toStdString()};
    }
    return seen;
}

// Takes the place of the real message box: it records the call together with the dialog's state
// and answers OK at once, so nothing waits for a user.
int record_box(const char *text, const char *title, int style)
{
    boxes.push_back({text != nullptr ? text : "", title != nullptr ? title : "", style, look_at_dialog()});
    return UI_ANSWER_OK;
}
const ui_backend box_backend = scripted_box_backend("ethernet dialog test", record_box);

// ---- running the dialog ------------------------------------------------------------------

enum class ending { ok, cancel, close_box };

// Runs the dialog to its end: script acts on it while it is open, then it is closed in the way
// asked for. Pass expect_shown as false when the dialog should give up before it appears; neither
// script nor the ending is used then.
bool run_dialog(const std::function<void(QDialog *)> &script, ending how, bool expect_shown = true)
{
    bool shown = false;
    // A local timer and not a static single shot: if the dialog returns without running an event
    // loop, the timer is destroyed with this function and cannot fire later into variables that no
    // longer exist.
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (dialog == nullptr)
            return;
        shown = true;
        script(dialog);
        auto *buttons = dialog->findChild<QDialogButtonBox *>();
        if (how == ending::ok)
            buttons->button(QDialogButtonBox::Ok)->click();
        else if (how == ending::cancel)
            buttons->button(QDialogButtonBox::Cancel)->click();
        else
            dialog->close();
    });
    // Started before the call because ui_ethernet_dialog returns only once the dialog is over. It
    // must return 0 whether or not the dialog was shown.
    timer.start(0);
    EXPECT_EQ(ui_ethernet_dialog(nullptr), 0);
    EXPECT_EQ(shown, expect_shown);
    return shown;
}

template <typename T> T *control(QDialog *dialog, const char *name)
{
    T *found = dialog->findChild<T *>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// Picks an entry the way a user would. Qt emits activated only for user actions and not for
// setCurrentIndex, so the signal is sent by hand to reach handlers connected to it.
void choose(QComboBox *combo, const QString &text)
{
    int index = combo->findText(text);
    ASSERT_GE(index, 0) << text.toStdString();
    combo->setCurrentIndex(index);
    Q_EMIT combo->activated(index);
}

int setting(const char *name)
{
    int value = -1;
    resource_get(name, &value);
    return value;
}
// Gives "<absent>" both when the setting cannot be read and when it holds a null pointer, so the
// comparisons never build a string from null.
std::string setting_text(const char *name)
{
    const char *value = nullptr;
    return resource_get(name, &value) == 0 && value != nullptr ? value : "<absent>";
}

struct adapter {
    std::string name, description;
};
// The host's interfaces as the capture layer hands them out.
std::vector<adapter> capture_layer_adapters()
{
    // An empty result means either that the listing could not be opened or that it had no entries.
    // The tests that need interfaces assert that it is not empty.
    std::vector<adapter> seen;
    if (!TfeEnumAdapterOpen())
        return seen;
    char *name, *description;
    while (TfeEnumAdapterNext(&name, &description)) {
        seen.push_back({name, description});
        // Each name and description is handed over to the caller, so they are copied into the list
        // first and then freed.
        free(name);
        free(description);
    }
    TfeEnumAdapterClose();
    return seen;
}

class ethernet_dialog : public ::testing::Test {
protected:
    static void SetUpTestSuite() { offscreen_app_ensure(); }
    void SetUp() override
    {
        // Drops any store left from earlier before creating a new one, so the cartridge registers
        // its settings in an empty store.
        resource_store_free();
        ASSERT_EQ(resource_store_create("C64"), 0);
        ASSERT_EQ(tfe_register_resources(), 0);
        resource_apply_factory_values();
        ui_select_backend(&box_backend);
        boxes.clear();
    }
    void TearDown() override
    {
        // The cartridge is switched off while the store and the capture layer still exist; the
        // store goes last because this call needs it. The unusable flag and the library names are
        // globals and are put back for the next test.
        resource_set("ETHERNET_ACTIVE", 0);
        tfe_shutdown();
        tfe_cannot_use = 0;
        tfearch_set_library_names(nullptr);
        ui_select_backend(&ui_headless_backend);
        resource_store_free();
    }
    // Starts the cartridge's capture with these library names (nullptr:
    // the host's libpcap); gives what it logged.
    static std::string start_capture(const char *const *names)
    {
        // The names must be in place before tfe_init. The unusable flag is cleared as well, so
        // that a failed start earlier in the run does not carry over into this one.
        tfearch_set_library_names(names);
        tfe_cannot_use = 0;
        testing::internal::CaptureStderr();
        tfe_init();
        return testing::internal::GetCapturedStderr();
    }
};

// ---- with packet capture ---------------------------------------------------------------

TEST_F(ethernet_dialog, lists_the_interfaces_the_capture_layer_lists_and_ok_stores_the_choice)
{
    struct library_case {
        const char *what;
        const char *const *names;
    };
    const library_case libraries[] = {{"stand-in", standin_names}, {"host libpcap", nullptr}};
    for (const library_case &lib : libraries) {
        SCOPED_TRACE(lib.what);
        start_capture(lib.names);
        if (lib.names == standin_names)
            standin<void (*)(void)>("pcap_standin_clear")();
        // The host library is installed here; a host without it is the
        // case of the test below.
        ASSERT_EQ(setting("ETHERNET_DISABLED"), 0);
        // The expected list is read through the capture layer, not written down here, so the test
        // works with whatever interfaces the host has.
        std::vector<adapter> host = capture_layer_adapters();
        ASSERT_FALSE(host.empty());
        const adapter &last = host.back();
        resource_set("ETHERNET_INTERFACE", "");
        run_dialog(
            [&](QDialog *d) {
                auto *iface = control<QComboBox>(d, "ETHERNET_INTERFACE");
                // Fatal on a wrong count, since the loop below indexes the combo box by position
                // and expects the same order as the listing.
                ASSERT_EQ(iface->count(), static_cast<int>(host.size()));
                for (size_t i = 0; i < host.size(); i++)
                    EXPECT_EQ(iface->itemText(static_cast<int>(i)).toStdString(), host[i].name);
                // No interface chosen yet: none is selected, none is taken.
                EXPECT_EQ(iface->currentIndex(), -1);
                choose(control<QComboBox>(d, "ETHERNET_ACTIVE"), "TFE");
                choose(iface, QString::fromStdString(last.name));
                EXPECT_EQ(control<QLabel>(d, "adapterName")->text().toStdString(), last.name);
                EXPECT_EQ(control<QLabel>(d, "adapterDescription")->text().toStdString(),
                          last.description);
                // Stored switched off, so that no host interface is opened.
                choose(control<QComboBox>(d, "ETHERNET_ACTIVE"), "Disabled");
            },
            ending::ok);
        EXPECT_EQ(setting_text("ETHERNET_INTERFACE"), last.name);
        EXPECT_EQ(setting("ETHERNET_ACTIVE"), 0);
        EXPECT_EQ(setting("ETHERNET_DISABLED"), 0);
        EXPECT_TRUE(boxes.empty());
        // Ends this capture before the next round starts with another library.
        tfe_shutdown();
    }
}

// OK switches the cartridge on with the interface chosen in the same
// dialog, even when the one stored before is gone from the host (the
// stand-in records which one was opened); Cancel and the close box leave
// settings and host alone.
TEST_F(ethernet_dialog, ok_switches_the_cartridge_on_with_the_chosen_interface_and_cancel_stores_nothing)
{
    struct store_case {
        const char *mode;
        ending how;
        int active, as_rr;
        const char *interface, *opened;
    };
    const store_case cases[] = {
        {"TFE", ending::ok, 1, 0, "wlan0", "wlan0"},
        {"RR Net", ending::ok, 1, 1, "wlan0", "wlan0"},
        {"TFE", ending::cancel, 0, 0, "eth9", ""},
        {"RR Net", ending::close_box, 0, 0, "eth9", ""},
    };
    for (const store_case &c : cases) {
        SCOPED_TRACE(std::string(c.mode) + (c.how == ending::ok ? " ok" : " not ok"));
        start_capture(standin_names);
        standin<void (*)(void)>("pcap_standin_clear")();
        ASSERT_EQ(resource_set("ETHERNET_INTERFACE", "eth9"), 0);
        run_dialog(
            [&](QDialog *d) {
                choose(control<QComboBox>(d, "ETHERNET_ACTIVE"), c.mode);
                choose(control<QComboBox>(d, "ETHERNET_INTERFACE"), "wlan0");
            },
            c.how);
        EXPECT_EQ(setting("ETHERNET_ACTIVE"), c.active);
        EXPECT_EQ(setting("ETHERNET_AS_RR"), c.as_rr);
        EXPECT_EQ(setting_text("ETHERNET_INTERFACE"), c.interface);
        EXPECT_EQ(tfe_enabled, c.active);
        // Converted to std::string so that the texts are compared and not the two pointers.
        EXPECT_EQ(standin<const char *(*)(void)>("pcap_standin_opened")(), std::string(c.opened));
        resource_set("ETHERNET_ACTIVE", 0);
        tfe_shutdown();
    }
}

// ---- without packet capture ------------------------------------------------------------

TEST_F(ethernet_dialog, without_capture_the_log_says_why_and_the_dialog_explains_locked_and_closes)
{
    const std::string missing_text =
        "TFE/RR-Net support is not available on your system,\nthere is some important part missing. "
        "Please have a\nlook at the QARN knowledge base support page\n\n      \n\nfor possible reasons "
        "and to activate networking with QARN.";
    struct capture_case {
        const char *what;
        const char *const *names;
        // True for the case where the library loads but is then told to list no interfaces;
        // otherwise loading itself fails.
        bool empty_listing;
        const char *log_line;
    };
    const capture_case cases[] = {
        {"no library", missing_names, false,
         "TFEARCH: Loading libpcap-not-here.so.1 or libpcap-not-here.so.0.8 failed!"},
        {"nothing listed", standin_names, true,
         "TFEARCH: ERROR in TfeEnumAdapterOpen, finding all pcap devices - Do we have the necessary "
         "privilege rights?"},
    };
    for (const capture_case &c : cases) {
        SCOPED_TRACE(c.what);
        boxes.clear();
        tfearch_set_library_names(c.names);
        tfe_cannot_use = 0;
        // The start is written out here instead of calling start_capture because the log capture
        // has to stay open until the dialog has run: with an empty listing the reason is logged
        // when the interfaces are enumerated, not when the library is loaded.
        testing::internal::CaptureStderr();
        tfe_init();
        if (c.empty_listing)
            standin<void (*)(const char *const *, int)>("pcap_standin_set_interfaces")(nullptr, 0);
        resource_set("ETHERNET_INTERFACE", "eth0");
        // The dialog must close without being shown, so the script stays empty and the OK ending
        // is never reached.
        run_dialog([](QDialog *) {}, ending::ok, false);
        std::vector<std::string> log = log_lines_as_shown(testing::internal::GetCapturedStderr());
        bool named = false;
        // Compares only the start of each line, so further text after the expected message does
        // not matter.
        for (const std::string &line : log)
            named = named || line.rfind(c.log_line, 0) == 0;
        EXPECT_TRUE(named) << testing::PrintToString(log);
        EXPECT_EQ(setting("ETHERNET_DISABLED"), 1);
        // Fatal unless there is exactly one box, because the checks below read boxes[0].
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].title, "TFE/RR-Net support");
        EXPECT_EQ(boxes[0].text, missing_text);
        EXPECT_EQ(boxes[0].style, UI_BOX_OK | UI_BOX_ICON_INFORMATION);
        ASSERT_TRUE(boxes[0].dialog.found);
        EXPECT_FALSE(boxes[0].dialog.ethernet_enabled);
        EXPECT_FALSE(boxes[0].dialog.ethernet_label_enabled);
        EXPECT_FALSE(boxes[0].dialog.ok_enabled);
        EXPECT_EQ(boxes[0].dialog.name, "");
        EXPECT_EQ(boxes[0].dialog.description, "");
        // Nothing was stored, and the cartridge stays off for the run.
        EXPECT_EQ(setting_text("ETHERNET_INTERFACE"), "eth0");
        // The setting accepts the value without an error, but the cartridge does not start:
        // tfe_enabled stays 0.
        EXPECT_EQ(resource_set("ETHERNET_ACTIVE", 1), 0);
        EXPECT_EQ(tfe_enabled, 0);
        tfe_shutdown();
        // Cleared so that the next case begins with a usable cartridge and has to find its own
        // reason to fail.
        tfe_cannot_use = 0;
    }
}

} // namespace
