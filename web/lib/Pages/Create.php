<?php
// Creating an object from its type's defaults: in a table, in the published
// tree (under a folder, last among its siblings) or as an administrator.
declare(strict_types=1);

namespace QzWeb\Pages;

use QzWeb\App;
use QzWeb\BadRequest;
use QzWeb\Kind;
use QzWeb\Request;
use QzWeb\View;
use QzWeb\WebSession;

final class Create
{
    public static function post(): void
    {
        $table = Request::uint($_GET, 't');
        $kind = new Kind($table);
        if (!$kind->creatable() || $table === Kind::icons()) {
            throw new BadRequest('Objects of this table cannot be created here.');
        }
        $name = Request::text($_POST, 'name', 'Name', 256, true);
        $session = App::session();
        if ($table === Kind::published()) {
            $pubKind = Request::uint($_POST, 'kind');
            if (!isset(Kind::pubKinds()[$pubKind])) {
                throw new BadRequest('Unknown kind of published resource.');
            }
            $parent = Request::uint($_POST, 'parent');
            $siblings = $session->listPublished($parent, new \QzWeb\ListQuery(sort: 'order', size: 1, page: PHP_INT_MAX >> 1));
            $previous = $siblings['folder'] === $parent && $siblings['rows'] ? end($siblings['rows'])['id'] : 0;
            $id = $session->createPubObj($parent, $pubKind, $previous, $name, $session->pubDefaultXml($pubKind), 0);
        } elseif ($table === Kind::admins()) {
            $sid = Request::text($_POST, 'sid', 'SID', 256, false);
            $id = $session->createAdminObj($name, $sid, $session->adminDefaultXml());
        } else {
            $id = $session->createObj($table, $name, $session->defaultXml($table));
        }
        WebSession::flash('ok', 'Created ' . $kind->label() . " $id from its defaults.");
        App::redirect(View::url('obj', ['t' => $table, 'id' => $id]));
    }
}
