<?php
// Deleting an object or an icon, after asking. An object another session
// holds is not offered for deletion.
declare(strict_types=1);

namespace QzWeb\Pages;

use QzWeb\App;
use QzWeb\Codes;
use QzWeb\Kind;
use QzWeb\Request;
use QzWeb\SettFailure;
use QzWeb\View;
use QzWeb\WebSession;

use function QzWeb\h;

final class Delete
{
    public static function page(): void
    {
        $table = Request::uint($_GET, 't');
        $id = Request::uint($_GET, 'id');
        $kind = new Kind($table);
        $session = App::session();
        $back = $table === Kind::icons() ? $kind->listUrl() : View::url('obj', ['t' => $table, 'id' => $id]);
        $name = $table === Kind::icons() ? "icon $id" : $kind->read($session, $id)['name'];
        $owner = $table === Kind::icons() ? null : $session->lockedByOther($table, $id);
        if ($owner !== null) {
            View::send(409, 'Delete ' . $kind->label(), '<section class="lock-banner" role="alert"><strong>Locked by <span class="owner">'
                . h($owner) . '</span>.</strong> This ' . h($kind->label()) . ' cannot be deleted while another session is editing it.</section>'
                . '<p><a href="' . h($back) . '">Back</a></p>');
            return;
        }
        $body = '<p class="confirm">Delete ' . h($kind->label()) . ' ' . h($id) . ' “<span class="object-name">' . h($name)
            . '</span>”? This cannot be undone.</p>'
            . View::form(View::url('delete', ['t' => $table, 'id' => $id]),
                '<input type="hidden" name="name" value="' . h($name) . '">'
                . '<button type="submit" class="danger">Delete</button> '
                . '<a href="' . h($back) . '">Cancel</a>');
        View::send(200, 'Delete ' . $kind->label(), $body);
    }

    public static function post(): void
    {
        $table = Request::uint($_GET, 't');
        $id = Request::uint($_GET, 'id');
        $kind = new Kind($table);
        $name = Request::text($_POST, 'name', 'Name', 256, false);
        try {
            $kind->delete(App::session(), $id, $name);
        } catch (SettFailure $failure) {
            View::send($failure->errorCode === Codes::LOCKED ? 409 : 502, 'Delete ' . $kind->label(), View::failure('Not deleted', $failure)
                . '<p><a href="' . h($kind->listUrl()) . '">Back to the list</a></p>');
            return;
        }
        WebSession::flash('ok', 'Deleted ' . $kind->label() . " $id.");
        App::redirect($kind->listUrl());
    }
}
