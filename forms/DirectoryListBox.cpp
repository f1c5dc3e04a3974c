#include "forms/DirectoryListBox.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QKeyEvent>
#include <QShowEvent>
#include <QStyle>
#include <QStyledItemDelegate>

#include <algorithm>
#include <cstdint>

#include "forms/Application.h"
#include "forms/Text.h"
#include "platform/Drives.h"

namespace forms {

namespace {

constexpr int kIndent = 8;
constexpr int kLevelRole = Qt::UserRole + 1;

// Only ASCII letters fold: the names are UTF-8 bytes.
inline unsigned char Folded(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u >= 'A' && u <= 'Z' ? static_cast<unsigned char>(u + ('a' - 'A')) : u;
}

// Eight folded bytes from at on, big-endian, zero past the end (names hold
// no zero byte, so a shorter name still comes first).
std::uint64_t FoldedWord(const std::string& s, std::size_t at) {
  std::uint64_t w = 0;
  for (std::size_t i = at; i < at + 8; ++i) w = (w << 8) | (i < s.size() ? Folded(s[i]) : 0u);
  return w;
}

// Case-insensitive first, as file managers list; the bytes break ties.
// Gives the order of names without moving them. The first sixteen folded
// bytes are sorted by radix, which unlike comparisons costs no mispredicted
// branches; only names alike that far are compared in full.
std::vector<std::uint32_t> SortedOrder(const std::vector<std::string>& names) {
  struct Key {
    std::uint64_t hi, lo;
    std::uint32_t index;
  };
  const std::size_t n = names.size();
  std::vector<Key> keys(n), spare(n);
  for (std::uint32_t i = 0; i < n; ++i)
    keys[i] = {FoldedWord(names[i], 0), FoldedWord(names[i], 8), i};
  // Least significant byte first; each pass is stable.
  for (int pass = 0; pass < 16; ++pass) {
    const bool low = pass < 8;
    const int shift = (pass % 8) * 8;
    auto digit = [&](const Key& k) { return ((low ? k.lo : k.hi) >> shift) & 0xFF; };
    std::size_t count[256] = {};
    for (const Key& k : keys) ++count[digit(k)];
    // A byte all names share orders nothing.
    if (n == 0 || count[digit(keys[0])] == n) continue;
    std::size_t at = 0;
    for (auto& c : count) {
      const std::size_t here = c;
      c = at;
      at += here;
    }
    for (const Key& k : keys) spare[count[digit(k)]++] = k;
    keys.swap(spare);
  }
  auto fullLess = [&](const Key& a, const Key& b) {
    const std::string& x = names[a.index];
    const std::string& y = names[b.index];
    const std::size_t m = std::min(x.size(), y.size());
    for (std::size_t i = 16; i < m; ++i)
      if (Folded(x[i]) != Folded(y[i])) return Folded(x[i]) < Folded(y[i]);
    if (x.size() != y.size()) return x.size() < y.size();
    return x < y;
  };
  for (std::size_t from = 0; from < n;) {
    std::size_t to = from + 1;
    while (to < n && keys[to].hi == keys[from].hi && keys[to].lo == keys[from].lo) ++to;
    if (to - from > 1) std::sort(keys.begin() + from, keys.begin() + to, fullLess);
    from = to;
  }
  std::vector<std::uint32_t> order(n);
  for (std::size_t i = 0; i < n; ++i) order[i] = keys[i].index;
  return order;
}

// The root of a directory the list opens: the system's, or "/" for a path
// without one.
std::string RootOf(const std::string& dir) {
  const std::string root = platform::PathRoot(dir);
  return root.empty() ? std::string(1, platform::PathSeparator) : root;
}

std::string Normalized(std::string dir) {
  const std::size_t keep = std::max<std::size_t>(1, platform::PathRoot(dir).size());
  while (dir.size() > keep && dir.back() == platform::PathSeparator) dir.pop_back();
  return dir.empty() ? std::string(1, platform::PathSeparator) : dir;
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
  using QAbstractListModel::QAbstractListModel;

  void Set(std::vector<std::string> chain, std::vector<std::string> children,
           std::vector<std::uint32_t> order) {
    beginResetModel();
    chain_ = std::move(chain);
    children_ = std::move(children);
    order_ = std::move(order);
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
        // Looked up at the first paint: the icon theme costs start-up time.
        if (open_.isNull()) {
          QStyle* style = QApplication::style();
          open_ = style->standardIcon(QStyle::SP_DirOpenIcon);
          closed_ = style->standardIcon(QStyle::SP_DirClosedIcon);
        }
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
    return children_[order_[static_cast<std::size_t>(row) - chain_.size()]];
  }
  std::size_t ChainSize() const { return chain_.size(); }
  std::size_t Rows() const { return chain_.size() + children_.size(); }

 private:
  std::vector<std::string> chain_;     // "/", then one component a row
  std::vector<std::string> children_;  // names as the directory gave them
  std::vector<std::uint32_t> order_;   // the indices of children_, sorted
  mutable QIcon open_, closed_;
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
  // Listed when first shown or asked: most dialogs are created long before
  // the user opens them.
  directory_ = Normalized(platform::CurrentDirectory());
}

void TDirectoryListBox::EnsureOpened() const {
  if (!opened_) const_cast<TDirectoryListBox*>(this)->Open(directory_);
}

TDirectoryListBox::~TDirectoryListBox() = default;

void TDirectoryListBox::Open(const std::string& dir) {
  if (!opened_) {
    opened_ = true;
    drives_ = platform::Drives().List();
  }
  directory_ = Normalized(dir);
  drive_ = platform::DriveOf(directory_, drives_);
  lastOpened_[drive_] = directory_;

  std::vector<std::string> chain{RootOf(directory_)};
  for (std::size_t at = chain[0].size(); at < directory_.size();) {
    std::size_t next = directory_.find(platform::PathSeparator, at);
    if (next == std::string::npos) next = directory_.size();
    chain.push_back(directory_.substr(at, next - at));
    at = next + 1;
  }
  std::vector<std::string> children;
  // A directory that cannot be read shows no subdirectories.
  platform::ListSubdirectories(directory_, children);
  std::vector<std::uint32_t> order = SortedOrder(children);
  model_->Set(std::move(chain), std::move(children), std::move(order));
  // The open directory is the highlighted row until the user picks another;
  // in a deep path it comes to the top, with its subdirectories below it.
  const QModelIndex open = model_->index(static_cast<int>(model_->ChainSize()) - 1);
  setCurrentIndex(open);
  scrollTo(open, QAbstractItemView::PositionAtTop);
}

std::string TDirectoryListBox::Drive() const {
  EnsureOpened();
  return drive_;
}

void TDirectoryListBox::SetDirectory(const std::string& dir) {
  EnsureOpened();
  if (Normalized(dir) == directory_) return;
  Open(dir);
  Guard(OnChange);
}

void TDirectoryListBox::SetDrive(const std::string& drive) {
  EnsureOpened();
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

int TDirectoryListBox::RowCount() const {
  EnsureOpened();
  return static_cast<int>(model_->Rows());
}

std::string TDirectoryListBox::RowText(int row) const {
  EnsureOpened();
  return model_->Text(row);
}

std::string TDirectoryListBox::RowPath(int row) const {
  EnsureOpened();
  const int chain = static_cast<int>(model_->ChainSize());
  if (row >= chain) return platform::JoinPath(directory_, model_->Text(row));
  std::string path = model_->Text(0);
  for (int i = 1; i <= row; ++i) path = platform::JoinPath(path, model_->Text(i));
  return path;
}

void TDirectoryListBox::OpenRow(int row) {
  if (row < 0 || row >= RowCount()) return;
  SetDirectory(RowPath(row));
}

void TDirectoryListBox::showEvent(QShowEvent* event) {
  EnsureOpened();
  QListView::showEvent(event);
}

void TDirectoryListBox::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    // Opens the highlighted entry, as a double click does: without it the
    // keyboard could not change the directory.
    if (currentIndex().isValid()) OpenRow(currentIndex().row());
    event->accept();
    return;
  }
  QListView::keyPressEvent(event);
}

}  // namespace forms
