#include "WidgetRenders.h"

#include "BundlePaths.h"
#include "LayoutCheck.h"
#include "ScreenScenarios.h"

#include "branch/BrowserSelectionWidget.h"
#include "branch/CryptoProForm.h"
#include "branch/KitSelectionWidget.h"
#include "branch/MainWindow.h"
#include "branch/PkgStatusWidget.h"
#include "branch/StepProgressWidget.h"
#include "qdependent/RemoteLogSender.h"

#include "branch/VersionMismatchDialog.h"
#include "core/GlobalSettings.h"
#include "core/WebBrowser.h"
#include "support/PlatformServices.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFontDatabase>
#include <QImage>
#include <QLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPalette>
#include <QPixmap>

namespace Veridock::Test {

namespace {

using Branch::RowState;

// The wizard's pages are white; a bare widget would grab as transparent.
void OnWhite(QWidget& widget)
{
    QPalette palette = widget.palette();
    palette.setColor(QPalette::Window, Qt::white);
    widget.setPalette(palette);
    widget.setAutoFillBackground(true);
}

class Saver
{
public:
    Saver(const QString& folder, QStringList* faults) : dir(folder), faults(faults) {}

    void Save(const QString& name, QWidget& widget)
    {
        widget.show();
        widget.adjustSize();
        // A top-level window is sized by its size hint, which ignores wrapped lines; the screens that
        // hold these widgets give them the height their width needs.
        if (widget.hasHeightForWidth())
            widget.resize(widget.width(), qMax(widget.height(), widget.heightForWidth(widget.width())));
        if (widget.layout())
            widget.layout()->activate();
        Check(name, widget);
        Save(name, widget.grab());
    }
    // The widget as it stands, without resizing: a window keeps the size it was given.
    void SaveAsShown(const QString& name, QWidget& widget)
    {
        Check(name, widget);
        Save(name, widget.grab());
    }
    void Check(const QString& name, QWidget& widget)
    {
        if (!faults)
            return;
        // Layouts catch up with changed texts and styles on the next turn of the event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        for (const QString& fault : ClippedTexts(&widget) + UnnamedControls(&widget))
            *faults << name + QStringLiteral(": ") + fault;
    }
    void Save(const QString& name, const QPixmap& picture)
    {
        const QString file = name + QStringLiteral(".png");
        ok = ok && picture.save(dir.filePath(file), "PNG");
        written << file;
    }
    QStringList Result() const { return ok ? written : QStringList(); }

private:
    QDir dir;
    QStringList* faults;
    QStringList written;
    bool ok = true;
};

QPixmap BundleSheet()
{
    const QStringList paths = BranchPictures() << LoaderAnimation();
    const int cell = 72;
    const int columns = 7;
    QPixmap sheet(columns * cell, ((paths.size() + columns - 1) / columns) * cell);
    sheet.fill(QColor(0xF2, 0xF4, 0xF7));
    QPainter painter(&sheet);
    for (int i = 0; i < paths.size(); ++i) {
        QImage picture(paths[i]);
        if (picture.width() > cell - 8 || picture.height() > cell - 8)
            picture = picture.scaled(cell - 8, cell - 8, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        const QPoint origin((i % columns) * cell, (i / columns) * cell);
        painter.drawImage(origin + QPoint((cell - picture.width()) / 2, (cell - picture.height()) / 2), picture);
    }
    return sheet;
}

void RenderStatusList(Saver& saver)
{
    const struct
    {
        RowState state;
        const char* name;
    } rows[] = {
        {RowState::Waiting, "Ожидание"},
        {RowState::Checking, "Проверка"},
        {RowState::NotFound, "Не найден"},
        {RowState::UpdateRequired, "КриптоПро ЭЦП Browser plug-in"},
        {RowState::Found, "Найден"},
        {RowState::Installing, "Установка"},
        {RowState::Downloading, "Загрузка"},
        {RowState::DownloadFailed, "Сбой загрузки"},
        {RowState::InstallFailed, "Сбой установки"},
        {RowState::Installed, "Установлен"},
        {RowState::ConfigureFailed, "Сбой настройки"},
        {RowState::Failed, "Сбой"},
        {RowState::Succeeded, "Готово"},
    };
    Branch::PkgStatusWidget list;
    OnWhite(list);
    for (const auto& row : rows) {
        list.AddRow(QString::fromUtf8(row.name));
        list.SetRowState(QString::fromUtf8(row.name), row.state, 42);
    }
    saver.Save(QStringLiteral("pkg-status-all-states"), list);
}

void RenderSteps(Saver& saver)
{
    Branch::StepProgressWidget steps;
    OnWhite(steps);
    saver.Save(QStringLiteral("step-progress-1-checking"), steps);
    steps.onNextStep();
    saver.Save(QStringLiteral("step-progress-2-configuring"), steps);
    steps.onNextStep();
    saver.Save(QStringLiteral("step-progress-3-done"), steps);
    steps.onThirdStep();
    steps.onNextStep();
    saver.Save(QStringLiteral("step-progress-4-signature-check"), steps);
}

void RenderForm(Saver& saver)
{
    Branch::CryptoProForm form(nullptr, Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint);
    saver.Save(QStringLiteral("cryptopro-form-empty"), form);
    const struct
    {
        const char* field;
        const char* text;
    } fields[] = {{"fullNameLineEdit", "Иванов Иван Иванович"},
                  {"emailLineEdit", "ivanov@example.org"},
                  {"companyLineEdit", "ООО «Ромашка»"}};
    for (const auto& f : fields) {
        auto* edit = form.findChild<QLineEdit*>(QString::fromLatin1(f.field));
        edit->setText(QString::fromUtf8(f.text));
        emit edit->textEdited(edit->text());
    }
    form.findChild<QCheckBox*>(QStringLiteral("licenseCheckBox"))->setChecked(true);
    saver.Save(QStringLiteral("cryptopro-form-complete"), form);
}

void RenderDialog(Saver& saver)
{
    Branch::VersionMismatchDialog dialog;
    saver.Save(QStringLiteral("version-mismatch-dialog"), dialog);
}

} // namespace

// As start-up does: the machine's default browser is the one the selection preselects.
void TakeDefaultBrowser()
{
    std::shared_ptr<Core::WebBrowser>& current = Core::GlobalSettings::Instance().defaultBrowser();
    if (current)
        return;
    std::unique_ptr<Core::WebBrowser> browser = Veridock::Test::CoreServices().webBrowser();
    if (browser && browser->Init(-1))
        current = std::move(browser);
}

void RenderSelections(Saver& saver)
{
    TakeDefaultBrowser();
    Branch::KitSelectionWidget kits;
    OnWhite(kits);
    saver.Save(QStringLiteral("kit-selection"), kits);
    Branch::BrowserSelectionWidget browsers(nullptr, Veridock::Test::CoreServices().webBrowser);
    OnWhite(browsers);
    saver.Save(QStringLiteral("browser-selection"), browsers);
}

// The window over scripted packages and the devserver, brought into each situation by clicks.
void RenderWindowStates(Saver& saver)
{
    for (const Scenario& scenario : ButtonTableScenarios()) {
        ScreenHarness harness(scenario.serveConfiguration);
        AddKitOnePackages(harness, scenario.allPresent);
        Branch::MainWindow window(harness.connector);
        window.Init();
        window.show();
        const PageDriver page{&window, harness};
        const bool reached = scenario.reach(page);
        QTest::qWait(100);
        if (reached)
            saver.SaveAsShown(QString::fromLatin1(scenario.name), window);
        else
            saver.Save(QString::fromLatin1(scenario.name), QPixmap());
        QDependent::EnableRemoteLog(false);
    }
}

QStringList RenderWidgets(const QString& folder, QStringList* faults)
{
    for (const QString& font : BranchFonts())
        QFontDatabase::addApplicationFont(font);
    Saver saver(folder, faults);
    saver.Save(QStringLiteral("bundle-pictures"), BundleSheet());
    RenderStatusList(saver);
    RenderSteps(saver);
    RenderForm(saver);
    RenderDialog(saver);
    RenderSelections(saver);
    RenderWindowStates(saver);
    return saver.Result();
}

} // namespace Veridock::Test
