#pragma once

#include <QString>

namespace gx {

// A kind of file the office app saves, with its fixed texts.
struct FileKind
{
    QString extension;
    QString dialogTitle;
    QString filterName;
    QString baseName;

    static FileKind csv();
    static FileKind json();
    static FileKind pdf();
    static FileKind zip();
};

} // namespace gx
