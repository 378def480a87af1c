// Icon resource 128: a contactless card with radio waves, drawn at start-up
// in the sizes the window system asks for.
#pragma once

#include <QIcon>
#include <QImage>

// The icon drawn at one size (square, with transparency).
QImage DrawAppIcon(int size);

QIcon LoadAppIcon();
