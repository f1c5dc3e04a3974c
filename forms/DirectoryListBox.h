// The directory tree of one drive down to its open directory, with the open
// directory's subdirectories below it. Over a plain QListView it adds the old
// library's Directory and Drive properties, its change event, opening by
// double-click or Enter and a remembered current directory per drive.
#pragma once

#include <QListView>

#include <functional>
#include <map>
#include <string>
#include <vector>


namespace forms {

class TDirectoryListBox : public QListView {
 public:
  // Opens the process's current directory as it is now; the mount table and
  // the listing are read when the box is first shown or asked for them.
  TDirectoryListBox(QWidget* parent, int left, int top, int width, int height);
  ~TDirectoryListBox() override;

  // The open directory: "/" for the root, any other without a trailing "/".
  std::string Directory() const { return directory_; }
  // Opens dir and raises OnChange when it differs from the open one.
  void SetDirectory(const std::string& dir);
  // The drive of the open directory.
  std::string Drive() const;
  // Another drive opens its current directory: the last one opened on it,
  // else the process's current directory when it lies there, else its root.
  void SetDrive(const std::string& drive);

  // The rows: the open directory's path from the root, then its
  // subdirectories, sorted.
  int RowCount() const;
  std::string RowText(int row) const;
  // The directory a double-click on row opens.
  std::string RowPath(int row) const;
  // What a double-click or Enter on the highlighted row does.
  void OpenRow(int row);

  int ItemHeight() const { return 16; }

  std::function<void()> OnChange;

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  class Model;
  void Open(const std::string& dir);
  // Lists the directory of construction, once, if nothing opened one yet.
  void EnsureOpened() const;
  bool opened_ = false;
  Model* model_;
  std::string directory_;
  std::string drive_;
  std::vector<std::string> drives_;
  std::map<std::string, std::string> lastOpened_;
};

}  // namespace forms
