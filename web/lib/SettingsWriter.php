<?php
// Writes the state a settings form sent into the object's document: only
// what differs from what is stored, and a changed list whole, in the layout
// the schema gives for it (an emptied list is the descriptor a new object
// holds).
declare(strict_types=1);

namespace QzWeb;

final class SettingsWriter
{
    public function __construct(private SettingsForm $form)
    {
    }

    /**
     * Writes into the object's document what the sent state changes against
     * the stored one; returns the number of changed values and lists.
     */
    public function apply(\DOMDocument $doc, array $stored, array $sent): int
    {
        return $this->applyKeys($doc, $this->form->keys, $stored, $sent, []);
    }

    private function applyKeys(\DOMDocument $doc, array $keys, array $stored, array $sent, array $path): int
    {
        $changed = 0;
        foreach ($keys as $key) {
            $name = $key['key'];
            if (!array_key_exists($name, $sent) || !array_key_exists($name, $stored)) {
                continue;
            }
            $here = [...$path, $name];
            switch (SettingsForm::role($key)) {
                case 'block':
                    $changed += $this->applyKeys($doc, $key['keys'] ?? [], $stored[$name], $sent[$name], $here);
                    break;
                case 'list':
                    if (!$this->sameEntries($key, $stored[$name], $sent[$name])) {
                        PropertyXml::replace($doc, $here, fn(\DOMDocument $d) => $this->listElement($d, $key, $sent[$name]));
                        ++$changed;
                    }
                    break;
                case 'value':
                case 'binary':
                    if (!Form::sameValue($key['type'], (string)$sent[$name], (string)$stored[$name])) {
                        PropertyXml::put($doc, $here, $key['type'], (string)$sent[$name]);
                        ++$changed;
                    }
                    break;
            }
        }
        return $changed;
    }

    private function sameEntries(array $key, array $a, array $b): bool
    {
        return $this->listText($key, $a) === $this->listText($key, $b);
    }

    private function listText(array $key, array $entries): string
    {
        $doc = PropertyXml::document(PropertyXml::EMPTY);
        return $doc->saveXML($this->listElement($doc, $key, $entries));
    }

    // A list in its stored layout; an empty list is the descriptor a new object holds.
    private function listElement(\DOMDocument $doc, array $key, array $entries): \DOMElement
    {
        $list = $key['list'];
        $element = $doc->createElement($key['key']);
        if ($entries === []) {
            foreach ($key['keys'] ?? [] as $descriptor) {
                if (($descriptor['kind'] ?? '') === 'descriptor') {
                    $element->appendChild(self::defaultElement($doc, $descriptor));
                }
            }
            return $element;
        }
        $itemType = match ($list['holds'] ?? '') {
            'signed numbers' => 'i4',
            'texts' => 'string',
            default => 'ui4',
        };
        switch ($list['encoding']) {
            case 'joined':
                $separator = $list['separator'] ?? ';';
                return self::scalarElement($doc, $key['key'], 'string', implode('', array_map(fn($e) => $e . $separator, $entries)));
            case 'items':
                foreach (array_values($entries) as $i => $entry) {
                    $element->appendChild(self::scalarElement($doc, "item_$i", $itemType, (string)$entry));
                }
                return $element;
            case 'indexed':
                foreach (array_values($entries) as $i => $entry) {
                    $holder = $doc->createElement(sprintf('%s%04d', $key['key'], $i + 1));
                    $holder->appendChild(self::scalarElement($doc, $key['key'], $itemType, (string)$entry));
                    $element->appendChild($holder);
                }
                return $element;
            default:  // numbered, typed
                foreach (array_values($entries) as $i => $entry) {
                    $holder = $doc->createElement(sprintf('%s%04d', $list['element'], $i + 1));
                    $this->writeState($doc, $holder, $this->form->elementKeys($key, SettingsForm::kindOf($key, $entry)), $entry);
                    $element->appendChild($holder);
                }
                return $element;
        }
    }

    private function writeState(\DOMDocument $doc, \DOMElement $parent, array $keys, array $state): void
    {
        foreach ($keys as $key) {
            $name = $key['key'];
            if (!array_key_exists($name, $state)) {
                continue;
            }
            switch (SettingsForm::role($key)) {
                case 'block':
                    $block = $doc->createElement($name);
                    $this->writeState($doc, $block, $key['keys'] ?? [], $state[$name]);
                    $parent->appendChild($block);
                    break;
                case 'list':
                    $parent->appendChild($this->listElement($doc, $key, $state[$name]));
                    break;
                case 'skip':
                    break;
                default:
                    $parent->appendChild(self::scalarElement($doc, $name, $key['type'], (string)$state[$name]));
            }
        }
    }

    private static function scalarElement(\DOMDocument $doc, string $name, string $type, string $value): \DOMElement
    {
        $element = $doc->createElement($name);
        // By its prefix, not its namespace: the element is not in the tree
        // yet, and the root's declaration of dt is the only one wanted.
        $element->setAttribute('dt:dt', $type);
        $element->textContent = $value;
        return $element;
    }

    private static function defaultElement(\DOMDocument $doc, array $key): \DOMElement
    {
        if (($key['type'] ?? '') === 'set') {
            $element = $doc->createElement($key['key']);
            foreach ($key['keys'] ?? [] as $inner) {
                $element->appendChild(self::defaultElement($doc, $inner));
            }
            return $element;
        }
        return self::scalarElement($doc, $key['key'], $key['type'] ?? 'string', SettingsForm::defaultText($key));
    }
}
