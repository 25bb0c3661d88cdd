# A Secret Service that never answers: it owns org.freedesktop.secrets on the
# session bus and swallows every method call sent to it, so a credential-store
# job waits as it would on a locked keyring nobody unlocks. Each swallowed call
# is written as one line to the file named by $1 ("Interface.Member path").
# Needs the system's python3 with GObject introspection (python3-gi).
import sys

from gi.repository import Gio, GLib

NAME = "org.freedesktop.secrets"
log = open(sys.argv[1], "a", buffering=1)

bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
own_names = {NAME, bus.get_unique_name()}


def swallow(connection, message, incoming):
    if (
        incoming
        and message.get_message_type() == Gio.DBusMessageType.METHOD_CALL
        and message.get_destination() in own_names
    ):
        log.write("%s.%s %s\n" % (message.get_interface(), message.get_member(), message.get_path()))
        return None  # dropped: no reply, no error
    return message


bus.add_filter(swallow)
# 1: the primary owner now; the caller waits for "ready" before starting anything.
reply = bus.call_sync(
    "org.freedesktop.DBus",
    "/org/freedesktop/DBus",
    "org.freedesktop.DBus",
    "RequestName",
    GLib.Variant("(su)", (NAME, 4)),  # DBUS_NAME_FLAG_DO_NOT_QUEUE
    GLib.VariantType("(u)"),
    Gio.DBusCallFlags.NONE,
    -1,
    None,
)
if reply.unpack()[0] != 1:
    sys.exit("%s is already owned on this bus" % NAME)
log.write("ready\n")
GLib.MainLoop().run()
