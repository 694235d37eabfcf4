"""Facts the package shares with the library: generated from the project
version and include/qzsett/RootXml.h by qzsett_wire_files
(cmake --build build --target update_generated); do not edit."""

#: The version of the library and of this package.
VERSION = "15.0.3839"
#: The library's file name in the loader's search path.
LIBRARY_FILE = "libqzsett.so.15"
#: The root element of every property set written as XML.
ROOT_XML = "RootXML"
