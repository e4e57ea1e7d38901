#include "platform/qt/ini_settings_store.h"
#include "platform/qt/qt_text.h"

#include <QSettings>
#include <QString>

#include "platform/runtime_error.h"

namespace quelmora::qt {
namespace {

QString KeyOf(std::string_view section, std::string_view key) {
  return ToQString(section) + '/' + ToQString(key);
}

}  // namespace

std::optional<std::string> IniSettingsStore::Read(std::string_view section,
                                                  std::string_view key) const {
  QSettings settings(QString::fromStdString(path_), QSettings::IniFormat);
  const QVariant value = settings.value(KeyOf(section, key));
  if (settings.status() != QSettings::NoError) return std::nullopt;
  if (!value.isValid()) return std::nullopt;
  return value.toString().toStdString();
}

void IniSettingsStore::Write(std::string_view section, std::string_view key,
                             std::string_view value) const {
  QSettings settings(QString::fromStdString(path_), QSettings::IniFormat);
  // The file is parsed on first use: read it now, so that a malformed one is
  // refused before anything replaces it.
  settings.allKeys();
  if (settings.status() != QSettings::NoError) {
    throw RuntimeError(RuntimeError::kPathFileAccess, "Path/File access error");
  }
  settings.setValue(KeyOf(section, key), ToQString(value));
  settings.sync();
  if (settings.status() != QSettings::NoError) {
    throw RuntimeError(RuntimeError::kPathFileAccess, "Path/File access error");
  }
}

}  // namespace quelmora::qt
