"""The icon calls of a session."""

from __future__ import annotations

from ctypes import byref, c_uint32, create_string_buffer
from typing import List, Optional, Tuple

from . import _lib
from ._lib import Buffers
from .errors import ERR_LOCAL, ArgumentError, Error, NotFound
from .records import Icon


class IconCalls:
    """The icon calls of `Session` (a part of it, not used alone)."""

    def enum_icons(self) -> List[int]:
        """Sett_EnumIcons: the ids of the stored icons."""
        return self._enumerate("Sett_EnumIcons", self._lib.Sett_EnumIcons)

    def get_icon(self, id: int, png: bool = False) -> Icon:
        """Sett_GetIcon: the icon's bytes and MD5; with `png` also the PNG of
        its largest image (None without the image-conversion module).
        Raises `Error` (`ERR_LOCAL`) when `png` is asked of stored bytes that
        are no icon image."""
        call = "Sett_GetIcon"
        i = _lib.u32(call, "id", id)
        with self._calling(call) as h:
            data, md5 = self._icon(call, h, i, 0)
            converted = None
            if png:
                self._clear_error(h)
                converted = self._icon(call, h, i, 1)[0]
            return Icon(i, md5 or "", data or b"", converted)

    def _icon(self, call: str, handle: int, id_: int, convert: int) -> Tuple[Optional[bytes], Optional[str]]:
        with Buffers(self._lib) as out:
            data, md5 = out.pointer(), out.pointer()
            length, md5_len = c_uint32(), c_uint32()
            ok = self._lib.Sett_GetIcon(handle, id_, convert, byref(data), byref(length), byref(md5),
                                        byref(md5_len))
            if not ok:
                # The MD5 is handed out once the icon was read: then the
                # conversion failed, in this process.
                if md5.value and self._error_code(handle) == 0:
                    raise Error(call, ERR_LOCAL, message="icon %d is not an image the library can convert" % id_)
                raise self._failure(call, handle)
            return Buffers.bytes(data, length.value), Buffers.text(md5, md5_len.value)

    def create_icon(self, data: bytes) -> int:
        """Sett_CreateIcon: stores an icon file's bytes; returns the icon's id."""
        call = "Sett_CreateIcon"
        if not isinstance(data, (bytes, bytearray, memoryview)):
            raise ArgumentError(call, "data must be bytes, not %s" % type(data).__name__)
        raw = bytes(data)
        if not raw or len(raw) > 0x7FFFFFFF:
            raise ArgumentError(call, "an icon needs 1 to 2147483647 bytes, not %d" % len(raw))
        buffer = create_string_buffer(raw, len(raw))
        with self._calling(call) as h:
            new_id = c_uint32(0)
            if not self._lib.Sett_CreateIcon(h, buffer, len(raw), byref(new_id)):
                raise self._failure(call, h)
            return new_id.value

    def delete_icon(self, id: int) -> None:
        """Sett_DeleteIcon: deletes a stored icon."""
        call = "Sett_DeleteIcon"
        i = _lib.u32(call, "id", id)
        with self._calling(call) as h:
            if not self._lib.Sett_DeleteIcon(h, i):
                raise self._failure(call, h)

    def is_icon_already_there(self, md5: str) -> Optional[int]:
        """Sett_IsIconAlreadyThere: the id of the stored icon with this MD5
        (lower-case hex), or None when the service has none."""
        call = "Sett_IsIconAlreadyThere"
        md5_b = _lib.text(call, "md5", md5)
        with self._calling(call) as h:
            found = c_uint32(0)
            if not self._lib.Sett_IsIconAlreadyThere(h, md5_b, byref(found)):
                failure = self._failure(call, h)
                if isinstance(failure, NotFound):
                    return None
                raise failure
            return found.value
