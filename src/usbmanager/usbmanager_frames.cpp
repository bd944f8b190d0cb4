// Command frame builders. Placeholder bodies until the frame builders land.
#include "usbmanager.h"

void UsbManager::addClearCommand(unsigned char) {}
void UsbManager::sendClearCommand(unsigned char) {}
void UsbManager::addClearAllCommand() {}
void UsbManager::sendClearAllCommand() {}
void UsbManager::sendDisconnectCommand() {}
void UsbManager::addFinishCommand() {}
ImageStruct UsbManager::getFinishCommand() { return {}; }
void UsbManager::addModeChangedCommand(unsigned char) {}
void UsbManager::sendChangeDirectionCommand(unsigned char, unsigned char) {}
ImageStruct UsbManager::getUploadFinishedCommand() { return {}; }
void UsbManager::sendPicSizeCommand(QString &, int, unsigned char) {}
void UsbManager::sendLogoSizeCommand(QString &, int, unsigned char) {}
void UsbManager::sendSecondaryScreenPicInfo(QString &, int, unsigned char, QString &, int, QString &, int,
                                            QString &, int, QString &, int) {}
void UsbManager::sendSettingsPackHead(QString &, int, unsigned char, unsigned char, DataType, bool) {}
void UsbManager::getHexadecimalCount(int, QString &) {}
void UsbManager::insertK17Settings(QList<ImageStruct> &) {}
void UsbManager::wakeUpOneWriteThread() {}
qint32 UsbManager::sendHidFeatureReport() { return -1; }
qint32 UsbManager::getHidFeatureReport() { return -1; }
qint32 UsbManager::getHidInputReport() { return -1; }
void UsbManager::sendGetHardwareFirmwareVersion() {}
void UsbManager::sendUpdateFirmwareCommandOld() {}
void UsbManager::sendUpdateFirmwareCommand() {}
void UsbManager::addHeartbeatPack() {}
void UsbManager::sendHeartbeatPack() {}
void UsbManager::addLampControlCommand(const QString &) {}
void UsbManager::addLampControlCommand(const QList<unsigned char> &) {}
void UsbManager::sendLampControlCommand(const QString &) {}
void UsbManager::sendLampControlCommand(const QList<unsigned char> &) {}
