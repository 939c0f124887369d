/*
 * Sends each volume query to the function set in the shared VolumeSource, or to the system when
 * that function is empty.
 */
#include "widgets/Volumes.h"

namespace widgets {

VolumeSource& volumeSource()
{
    static VolumeSource source;
    return source;
}

QList<Volume> mountedVolumes()
{
    return volumeSource().list ? volumeSource().list() : systemVolumes();
}

NativeText volumeRootOf(const NativeText& path)
{
    return volumeSource().rootOf ? volumeSource().rootOf(path) : systemRootOf(path);
}

} // namespace widgets
