// The open-file dialog.
#include "forms/OpenDialog.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QLocale>
#include <QRegularExpression>
#include <QSortFilterProxyModel>

#include <utility>
#include <vector>

#include "forms/Text.h"

namespace forms {

namespace {

// One entry of a filter text: the label the user sees and its patterns.
struct TFilterEntry {
  QString label;
  QStringList patterns;
};

std::vector<TFilterEntry> ParseFilter(const std::string& filter) {
  const QStringList parts = Q(filter).split(QLatin1Char('|'));
  std::vector<TFilterEntry> entries;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
    entries.push_back({parts[i], parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts)});
  return entries;
}

// Qt's dialog takes its patterns from the label's parentheses, matches with
// the file system's letter case and lets "*.*" hide names without a dot. The
// dialog is therefore told to list every file, and this model does the
// filtering: letter case does not count and "*.*" means every file.
class TFilterProxy : public QSortFilterProxyModel {
 public:
  explicit TFilterProxy(QObject* parent) : QSortFilterProxyModel(parent) {}

  void SetEntries(std::vector<TFilterEntry> entries) {
    entries_ = std::move(entries);
    Select(0);
  }

  void Select(int index) {
    matchers_.clear();
    matchAll_ = index < 0 || index >= static_cast<int>(entries_.size());
    if (!matchAll_) {
      for (const QString& pattern : entries_[index].patterns) {
        const QString p = pattern.trimmed();
        if (p == QLatin1String("*") || p == QLatin1String("*.*")) {
          matchAll_ = true;
          break;
        }
        matchers_.emplace_back(QRegularExpression::wildcardToRegularExpression(p),
                               QRegularExpression::CaseInsensitiveOption);
      }
    }
    invalidateFilter();
  }

  // The file system model writes sizes and dates in the desktop's locale;
  // the dialog shows them in the program's.
  QVariant data(const QModelIndex& index, int role) const override {
    const int column = index.column();
    auto* files = qobject_cast<QFileSystemModel*>(sourceModel());
    if (role == Qt::DisplayRole && files && (column == 1 || column == 3)) {
      const QModelIndex source = mapToSource(index);
      if (column == 1 && !files->isDir(source))
        return QLocale().formattedDataSize(files->size(source));
      if (column == 3)
        return QLocale().toString(files->lastModified(source), QLocale::ShortFormat);
    }
    return QSortFilterProxyModel::data(index, role);
  }

  // The file system model sorts directories first; the proxy keeps its order.
  void sort(int column, Qt::SortOrder order) override {
    if (sourceModel()) sourceModel()->sort(column, order);
  }

 protected:
  bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
    if (matchAll_) return true;
    auto* files = qobject_cast<QFileSystemModel*>(sourceModel());
    if (!files) return true;
    const QModelIndex index = files->index(row, 0, parent);
    if (files->isDir(index)) return true;
    const QString name = files->fileName(index);
    for (const QRegularExpression& matcher : matchers_)
      if (matcher.match(name).hasMatch()) return true;
    return false;
  }

 private:
  std::vector<TFilterEntry> entries_;
  std::vector<QRegularExpression> matchers_;
  bool matchAll_ = true;
};

// The name field is a plain edit: the completer's popup is a window of its
// own that outlives the dialog and swallows the next click and keys.
void PlainNameField(QFileDialog* dialog) {
  if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
    name->setCompleter(nullptr);
}

TOpenDialog::TExecuteHook& ExecuteHook() {
  static TOpenDialog::TExecuteHook hook;
  return hook;
}

}  // namespace

TOpenDialog::TOpenDialog(QWidget* owner) : owner_(owner) {}

TOpenDialog::~TOpenDialog() { delete dialog_.data(); }

TOpenDialog::TExecuteHook TOpenDialog::SetExecuteHook(TExecuteHook hook) {
  return std::exchange(ExecuteHook(), std::move(hook));
}

QFileDialog* TOpenDialog::Dialog() {
  if (dialog_) return dialog_;
  dialog_ = new QFileDialog(owner_.data());
  dialog_->setOption(QFileDialog::DontUseNativeDialog, true);
  dialog_->setAcceptMode(QFileDialog::AcceptOpen);
  // A typed name is taken as it stands: it need not exist and gets no suffix.
  dialog_->setFileMode(QFileDialog::AnyFile);
  dialog_->setDefaultSuffix(QString());
  dialog_->setOption(QFileDialog::DontConfirmOverwrite, true);
  auto* proxy = new TFilterProxy(dialog_);
  dialog_->setProxyModel(proxy);
  if (auto* types = dialog_->findChild<QComboBox*>(QStringLiteral("fileTypeCombo")))
    QObject::connect(types, &QComboBox::currentIndexChanged, proxy,
                     [proxy](int index) { proxy->Select(index); });
  PlainNameField(dialog_);
  return dialog_;
}

void TOpenDialog::PrepareDialog() {
  QFileDialog* dialog = Dialog();
  std::vector<TFilterEntry> entries = ParseFilter(Filter);
  auto* proxy = dynamic_cast<TFilterProxy*>(dialog->proxyModel());
  auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));

  const int count = static_cast<int>(entries.size());
  const int index = FilterIndex >= 1 && FilterIndex <= count ? FilterIndex - 1 : 0;
  // Every entry lets the dialog list all files; the labels are put back
  // into the list of file types afterwards, and the proxy filters.
  QStringList everything;
  for (int i = 0; i < count; ++i) everything << QStringLiteral("*");
  {
    const QSignalBlocker block(types);
    dialog->setNameFilters(everything);
    if (types) {
      for (int i = 0; i < count && i < types->count(); ++i)
        types->setItemText(i, entries[i].label);
      types->setCurrentIndex(count > 0 ? index : -1);
    }
  }
  if (proxy) {
    proxy->SetEntries(std::move(entries));
    proxy->Select(count > 0 ? index : -1);
  }
  PlainNameField(dialog);
}

bool TOpenDialog::Execute() {
  if (TExecuteHook hook = ExecuteHook()) return hook(*this);
  QFileDialog* dialog = Dialog();
  PrepareDialog();
  if (!FileName.empty()) dialog->selectFile(Q(FileName));
  if (dialog->exec() != QDialog::Accepted) return false;
  const QStringList files = dialog->selectedFiles();
  if (files.isEmpty()) return false;
  FileName = S(QFileInfo(files.first()).absoluteFilePath());
  return true;
}

}  // namespace forms
