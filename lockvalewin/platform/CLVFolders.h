#pragma once
// Where the program keeps its files: the per-user data folder (XDG data home + "Lockvale") with
// the preference file "pdata" and the certificate file "cafile", the default log file in the
// documents folder, the program's own folder with the resource bundle and data files, and the
// per-user runtime folder for the instance hand-off. Folders are created level by level when
// missing; when one cannot be found or made, the relative fallbacks "./pdata", "./cafile" and
// "./lvlog.txt" take its place.

#include <QString>
#include <QStringList>

class CLVFolders {
 public:
  struct ProgramPaths {
    QString dataFolder;  // empty when it could not be found or made
    QString preferenceFile;
    QString caFile;
    QString defaultLogFile;
  };

  static constexpr char kApplicationFolder[] = "Lockvale";

  // $XDG_DATA_HOME/Lockvale (default ~/.local/share/Lockvale), made when missing; empty when
  // there is no home to put it in or it cannot be made.
  static QString DataFolder();
  // The user's documents folder + "/Lockvale", made when missing; empty on failure.
  static QString DocumentsLockvaleFolder();
  static ProgramPaths Paths();

  // The folder of the running program.
  static QString ProgramFolder();
  // Where an installed program keeps its shared files: ../share/lockvale beside its folder.
  static QString InstalledDataFolder();
  // The first existing file of that name beside the program or in the installed data folder;
  // the path beside the program when neither has it.
  static QString FindProgramFile(const QString& fileName);

  // The per-user runtime folder for the instance lock and socket: XDG_RUNTIME_DIR when it is a
  // private folder (a real folder of the user's, mode 0700, in folders nobody else controls),
  // else the first private candidate "lockvale-runtime-UID", "lockvale-runtime-UID.1" ... in
  // the temporary folder, made when none exists; empty when there is none to be had.
  static QString RuntimeFolder();

  // Where a file dialog starts: the folder of the file the dialog is about (the current wallet)
  // when it exists, else the user's documents folder, else the home folder; never the process's
  // working folder, which for a program started from a menu is anybody's guess. Every file
  // dialog of the program asks here.
  static QString FileDialogFolder(const QString& currentFile = {});
};
