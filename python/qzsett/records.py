"""What the session calls hand back: stored objects and icons."""

from __future__ import annotations

from dataclasses import dataclass, field
from typing import Optional

from .settings import Settings

#: The id argument that lets the service choose the new object's id.
NEW_ID = 0xFFFFFFFF


@dataclass
class SettObj:
    """A stored object as read from the service.

    `table` is a `Table` member for the tables it names, else an int. `xml`
    is the object's settings text exactly as stored; `data` is that text as
    `Settings` (parsed on first use; empty for an empty text; `FormatError`
    when the text is not property-set XML). Published objects also carry
    `parent_id`, `previous_id` and `icon_id`, administrator accounts their
    `sid`."""

    table: int
    id: int
    name: str
    xml: str
    parent_id: Optional[int] = None
    previous_id: Optional[int] = None
    icon_id: Optional[int] = None
    sid: Optional[str] = None
    _data: Optional[Settings] = field(default=None, init=False, repr=False, compare=False)

    @property
    def data(self) -> Settings:
        """The settings as a mutable `Settings`; pass it back to an update."""
        if self._data is None:
            self._data = Settings.from_xml(self.xml) if self.xml.strip() else Settings()
        return self._data


@dataclass
class Icon:
    """A stored icon: the icon file's bytes, their MD5 as lower-case hex, and
    the PNG of its largest image when asked for and the image-conversion
    module is present (None otherwise)."""

    id: int
    md5: str
    data: bytes
    png: Optional[bytes] = None
