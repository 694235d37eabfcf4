<?php
// Facts the console shares with the library: generated from the project
// version and include/qzsett/RootXml.h by qzsett_wire_files
// (cmake --build build --target update_generated); do not edit.
declare(strict_types=1);

namespace QzWeb;

final class Wire
{
    // The version of the library the console was made with.
    public const VERSION = "15.0.3839";
    // The library's file name in the loader's search path.
    public const LIBRARY_FILE = "libqzsett.so.15";
    // The root element of every property set written as XML.
    public const ROOT_XML = "RootXML";
}
