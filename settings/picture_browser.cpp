#include "settings/c_mesg.h"

namespace quelmora {

// Leaving a drive makes the folder shown on it that drive's current folder,
// so selecting the drive again opens that folder.
void CMesg::Drive1_Change() {
  DirList& dir1 = Me().dir_list("Dir1");
  DriveList& drive1 = Me().drive_list("Drive1");
  try {
    runtime_.ChDir(dir1.Path());
    dir1.SetPath(drive1.Drive());  // runs Dir1_Change before it returns
  } catch (const RuntimeError&) {
    runtime_.MsgBox("ドライブが準備されていません。", "ドライブエラー");
    drive1.SetDrive(dir1.Path());  // back to the folder's drive: runs this again, nested
  }
}

void CMesg::Dir1_Change() {
  runtime_.ChDrive(Me().drive_list("Drive1").Drive());
  Me().file_list("File1").SetPath(Me().dir_list("Dir1").Path());
}

void CMesg::File1_Click() {
  const FileList& file1 = Me().file_list("File1");
  const std::string previous = s_.image_path;
  // No check for a separator already ending the folder: the root gives two.
  s_.image_path =
      Me().dir_list("Dir1").Path() + runtime_.PathSeparator() + file1.List(file1.ListIndex());
  try {
    Me().image("Image1").SetPicture(runtime_.LoadPicture(s_.image_path));
  } catch (const RuntimeError&) {
    // A file that is no picture leaves the pending choice and the preview as they were.
    s_.image_path = previous;
    runtime_.MsgBox(kPictureUnreadableText, kPictureUnreadableTitle);
    return;
  }
  picked_ = 1;
}

}  // namespace quelmora
