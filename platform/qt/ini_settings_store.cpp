/*
 * Reads and writes single values in INI files, opening a new QSettings on the application's path
 * for each call, so the store itself holds no values. Reading turns a failure into an absent
 * value, while writing turns it into a RuntimeError. Both build the path and the key with the same
 * helpers, so a written value is found again.
 */
#include "platform/qt/ini_settings_store.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QString>

#include "platform/qt/qt_text.h"
#include "platform/runtime_error.h"

namespace quelmora::qt {
namespace {

// QSettings takes the slash as its group separator: section "Place" and key "Left" become
// "Place/Left", the entry Left under [Place].
QString KeyOf(std::string_view section, std::string_view key) {
  return ToQString(section) + '/' + ToQString(key);
}

[[noreturn]] void CannotWrite() {
  throw RuntimeError(RuntimeError::kPathFileAccess, "Path/File access error");
}

}  // namespace

std::string IniSettingsStore::PathOf(std::string_view app) const {
  return is_folder_ ? location_ + "/" + std::string(app) + ".conf" : location_;
}

std::optional<std::string> IniSettingsStore::Read(std::string_view app, std::string_view section,
                                                  std::string_view key) {
  QSettings settings(QString::fromStdString(PathOf(app)), QSettings::IniFormat);
  const QVariant value = settings.value(KeyOf(section, key));
  // An empty stored string is still a valid value and comes back as "", not as nullopt.
  if (settings.status() != QSettings::NoError) return std::nullopt;
  if (!value.isValid()) return std::nullopt;
  return value.toString().toStdString();
}

void IniSettingsStore::Write(std::string_view app, std::string_view section, std::string_view key,
                             std::string_view value) {
  const QString path = QString::fromStdString(PathOf(app));
  QDir().mkpath(QFileInfo(path).absolutePath());
  QSettings settings(path, QSettings::IniFormat);
  // The file is parsed on first use: read it now, so that a malformed one is
  // refused before anything replaces it.
  settings.allKeys();
  if (settings.status() != QSettings::NoError) CannotWrite();
  settings.setValue(KeyOf(section, key), ToQString(value));
  // setValue changes only memory. Syncing here, not in the destructor, lets a failed write reach
  // the caller.
  settings.sync();
  if (settings.status() != QSettings::NoError) CannotWrite();
}

}  // namespace quelmora::qt
