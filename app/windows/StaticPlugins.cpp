// A static Qt carries its plug-ins inside the executable; these are the ones the window needs:
// the Windows platform, the native style, and the GIF reader of the loader animation.
#include <QtPlugin>

Q_IMPORT_PLUGIN(QWindowsIntegrationPlugin)
Q_IMPORT_PLUGIN(QWindowsVistaStylePlugin)
Q_IMPORT_PLUGIN(QGifPlugin)
