#include "forms/DirectoryListBox.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QKeyEvent>
#include <QStyle>
#include <QStyledItemDelegate>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/Drives.h"

namespace forms {

namespace {

constexpr int kIndent = 8;
constexpr int kLevelRole = Qt::UserRole + 1;

// Case-insensitive first, as file managers list; the bytes break ties.
bool NameLess(const std::string& a, const std::string& b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const int x = std::tolower(static_cast<unsigned char>(a[i]));
    const int y = std::tolower(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y;
  }
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

std::string Join(const std::string& dir, const std::string& name) {
  return dir == "/" ? "/" + name : dir + "/" + name;
}

std::string Normalized(std::string dir) {
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir.empty() ? "/" : dir;
}

class IndentDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    QStyleOptionViewItem opt = option;
    opt.rect.adjust(index.data(kLevelRole).toInt() * kIndent, 0, 0, 0);
    QStyledItemDelegate::paint(painter, opt, index);
  }
};

}  // namespace

// The path's components, then the subdirectories; names turn into text only
// when a row is drawn.
class TDirectoryListBox::Model : public QAbstractListModel {
 public:
  explicit Model(QObject* parent) : QAbstractListModel(parent) {
    QStyle* style = QApplication::style();
    open_ = style->standardIcon(QStyle::SP_DirOpenIcon);
    closed_ = style->standardIcon(QStyle::SP_DirClosedIcon);
  }

  void Set(std::vector<std::string> chain, std::vector<std::string> children) {
    beginResetModel();
    chain_ = std::move(chain);
    children_ = std::move(children);
    endResetModel();
  }

  int rowCount(const QModelIndex& parent) const override {
    return parent.isValid() ? 0 : static_cast<int>(chain_.size() + children_.size());
  }

  QVariant data(const QModelIndex& index, int role) const override {
    const int row = index.row();
    const bool inChain = row < static_cast<int>(chain_.size());
    switch (role) {
      case Qt::DisplayRole:
        return Q(Text(row));
      case Qt::DecorationRole:
        return inChain ? open_ : closed_;
      case Qt::SizeHintRole:
        return QSize(0, 16);
      case kLevelRole:
        return inChain ? row : static_cast<int>(chain_.size());
      default:
        return {};
    }
  }

  std::string Text(int row) const {
    if (row < static_cast<int>(chain_.size())) return chain_[static_cast<std::size_t>(row)];
    return children_[static_cast<std::size_t>(row) - chain_.size()];
  }
  std::size_t ChainSize() const { return chain_.size(); }
  std::size_t Rows() const { return chain_.size() + children_.size(); }

 private:
  std::vector<std::string> chain_;     // "/", then one component a row
  std::vector<std::string> children_;  // sorted names
  QIcon open_, closed_;
};

TDirectoryListBox::TDirectoryListBox(QWidget* parent, int left, int top, int width,
                                     int height)
    : QListView(parent), model_(new Model(this)) {
  setGeometry(left, top, width, height);
  setModel(model_);
  setItemDelegate(new IndentDelegate(this));
  setUniformItemSizes(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setIconSize(QSize(16, 16));
  connect(this, &QAbstractItemView::doubleClicked, this,
          [this](const QModelIndex& index) { OpenRow(index.row()); });
  drives_ = platform::Drives().List();
  Open(platform::CurrentDirectory());
}

TDirectoryListBox::~TDirectoryListBox() = default;

void TDirectoryListBox::Open(const std::string& dir) {
  directory_ = Normalized(dir);
  drive_ = platform::DriveOf(directory_, drives_);
  lastOpened_[drive_] = directory_;

  std::vector<std::string> chain{"/"};
  for (std::size_t at = 1; at < directory_.size();) {
    std::size_t next = directory_.find('/', at);
    if (next == std::string::npos) next = directory_.size();
    chain.push_back(directory_.substr(at, next - at));
    at = next + 1;
  }
  std::vector<std::string> children;
  // A directory that cannot be read shows no subdirectories.
  platform::ListSubdirectories(directory_, children);
  std::sort(children.begin(), children.end(), NameLess);
  model_->Set(std::move(chain), std::move(children));
  // The open directory is the highlighted row until the user picks another.
  setCurrentIndex(model_->index(static_cast<int>(model_->ChainSize()) - 1));
}

void TDirectoryListBox::SetDirectory(const std::string& dir) {
  if (Normalized(dir) == directory_) return;
  Open(dir);
  Guard(OnChange);
}

void TDirectoryListBox::SetDrive(const std::string& drive) {
  if (drive == drive_) return;
  if (std::find(drives_.begin(), drives_.end(), drive) == drives_.end()) {
    drives_.push_back(drive);
    std::sort(drives_.begin(), drives_.end());
  }
  std::string dir = drive;
  if (auto it = lastOpened_.find(drive); it != lastOpened_.end()) {
    dir = it->second;
  } else {
    const std::string cwd = platform::CurrentDirectory();
    if (platform::DriveOf(cwd, drives_) == drive) dir = cwd;
  }
  Open(dir);
  Guard(OnChange);
}

int TDirectoryListBox::RowCount() const { return static_cast<int>(model_->Rows()); }

std::string TDirectoryListBox::RowText(int row) const { return model_->Text(row); }

std::string TDirectoryListBox::RowPath(int row) const {
  const int chain = static_cast<int>(model_->ChainSize());
  if (row >= chain) return Join(directory_, model_->Text(row));
  std::string path = "/";
  for (int i = 1; i <= row; ++i) path = Join(path, model_->Text(i));
  return path;
}

void TDirectoryListBox::OpenRow(int row) {
  if (row < 0 || row >= RowCount()) return;
  SetDirectory(RowPath(row));
}

void TDirectoryListBox::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    // Not an opening: the form passes the key to its default button.
    event->ignore();
    return;
  }
  QListView::keyPressEvent(event);
}

}  // namespace forms
