// The count under the status box (LblNbrphot) and its caption (Label4): the
// photos a sort run has kept, then those a save put in the backup folder. The
// one place that writes them.
#pragma once

class QLabel;

namespace ordalis {

class PhotoCount {
 public:
  PhotoCount(QLabel& number, QLabel& caption) : number_(number), caption_(caption) {}

  // A run starts with none kept.
  void RunStarted();
  // The run kept a photo: `count` are kept now.
  void Selected(int count);
  // A save ended with `count` photos in the backup folder.
  void Saved(int count);

 private:
  QLabel& number_;
  QLabel& caption_;
};

}  // namespace ordalis
