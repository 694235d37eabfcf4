<?php
// The XML form of property sets as the library writes them: a root element
// (Wire::ROOT_XML), one child per entry, scalars typed by the dt:dt attribute of
// urn:schemas-microsoft-com:datatypes, nested sets as elements with element
// children. Read the way the library reads it: an element without a data
// type and without children is text, a later scalar of the same name wins.
declare(strict_types=1);

namespace QzWeb;

final class PropertyXml
{
    public const DT = 'urn:schemas-microsoft-com:datatypes';
    // The text of an empty set.
    public const EMPTY = '<' . Wire::ROOT_XML . ' xmlns:dt="' . self::DT . '"/>';
    public const MAX_DEPTH = 64;
    // The types a form can edit; others (binary, unknown) are shown, never changed.
    public const EDITABLE = ['ui4', 'i4', 'ui8', 'string'];

    // A document of the text, refusing what the library would not read:
    // not well-formed, a DTD, another root, or nested too deep.
    public static function document(string $xml): \DOMDocument
    {
        if (trim($xml) === '') {
            throw new \InvalidArgumentException('empty XML text');
        }
        $doc = new \DOMDocument();
        $previous = libxml_use_internal_errors(true);
        try {
            $loaded = $doc->loadXML($xml, LIBXML_NONET);
            libxml_clear_errors();
        } finally {
            libxml_use_internal_errors($previous);
        }
        if (!$loaded || $doc->documentElement === null) {
            throw new \InvalidArgumentException('the XML text is not well-formed');
        }
        if ($doc->doctype !== null) {
            throw new \InvalidArgumentException('the XML text carries a document type');
        }
        if ($doc->documentElement->tagName !== Wire::ROOT_XML) {
            throw new \InvalidArgumentException('the XML root is not ' . Wire::ROOT_XML);
        }
        return $doc;
    }

    public static function parse(string $xml): PSet
    {
        return self::readSet(self::document($xml)->documentElement, 0);
    }

    public static function parseOrNull(string $xml): ?PSet
    {
        try {
            return self::parse($xml);
        } catch (\InvalidArgumentException) {
            return null;
        }
    }

    /** @return list<\DOMElement> */
    public static function childElements(\DOMElement $element): array
    {
        $children = [];
        foreach ($element->childNodes as $child) {
            if ($child instanceof \DOMElement) {
                $children[] = $child;
            }
        }
        return $children;
    }

    private static function readSet(\DOMElement $element, int $depth): PSet
    {
        if ($depth > self::MAX_DEPTH) {
            throw new \InvalidArgumentException('the XML text is nested too deep');
        }
        $set = new PSet();
        foreach (self::childElements($element) as $child) {
            $set->entries[] = [$child->tagName, self::readNode($child, $depth + 1)];
        }
        return $set;
    }

    private static function readNode(\DOMElement $element, int $depth): PSet|Scalar
    {
        if (self::childElements($element)) {
            return self::readSet($element, $depth);
        }
        $type = $element->getAttributeNS(self::DT, 'dt');
        return new Scalar($type === '' ? 'string' : $type, $element->textContent);
    }

    // The element of a scalar or set at a path of names (the last of equal names).
    public static function find(\DOMElement $root, array $path): ?\DOMElement
    {
        $current = $root;
        foreach ($path as $name) {
            $next = null;
            foreach (self::childElements($current) as $child) {
                if ($child->tagName === $name) {
                    $next = $child;
                }
            }
            if ($next === null) {
                return null;
            }
            $current = $next;
        }
        return $current;
    }

    // Sets a scalar at a path, making the element (and missing sets above it).
    public static function put(\DOMDocument $doc, array $path, string $type, string $value): void
    {
        $current = $doc->documentElement;
        $last = array_pop($path);
        foreach ($path as $name) {
            $next = self::find($current, [$name]);
            if ($next === null) {
                $next = $current->appendChild($doc->createElement($name));
            } elseif (!self::childElements($next)) {
                // An empty set reads as empty text; it becomes a set again.
                $next->removeAttributeNS(self::DT, 'dt');
                $next->textContent = '';
            }
            $current = $next;
        }
        $element = self::find($current, [$last]);
        if ($element === null) {
            $element = $current->appendChild($doc->createElement($last));
        }
        $element->setAttributeNS(self::DT, 'dt:dt', $type);
        $element->textContent = $value;
    }

    // Replaces whatever is stored under a path with the element $build makes
    // (making the sets above it where missing).
    public static function replace(\DOMDocument $doc, array $path, callable $build): void
    {
        $last = array_pop($path);
        $current = $doc->documentElement;
        foreach ($path as $name) {
            $next = self::find($current, [$name]);
            if ($next === null) {
                $next = $current->appendChild($doc->createElement($name));
            } elseif (!self::childElements($next)) {
                $next->removeAttributeNS(self::DT, 'dt');
                $next->textContent = '';
            }
            $current = $next;
        }
        foreach (self::childElements($current) as $child) {
            if ($child->tagName === $last) {
                $current->removeChild($child);
            }
        }
        $current->appendChild($build($doc));
    }

    public static function text(\DOMDocument $doc): string
    {
        return $doc->saveXML($doc->documentElement);
    }
}
