#!/usr/bin/env python3
# Bare mpv's side of bench_seek: the same seeks, paused, through its JSON
# IPC, each timed from the command to mpv's "playback-restart", which mpv
# sends once the picture sought is on screen.
#   bench_seek_mpv.py FILE STEP TARGET... -- MPV OPTION...
import json, os, socket, subprocess, sys, tempfile, time

args = sys.argv[1:]
split = args.index('--')
path, step, targets, options = args[0], int(args[1]), [int(t) for t in args[2:split]], args[split + 1:]
folder = tempfile.mkdtemp()
sock_path = os.path.join(folder, 'mpv.sock')
mpv = subprocess.Popen(['mpv', '--no-config', '--input-ipc-server=' + sock_path, '--keep-open=yes',
                        '--speed=%g' % (2 ** step)] + options + [path],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
deadline = time.time() + 20
while not os.path.exists(sock_path):
    if time.time() > deadline or mpv.poll() is not None:
        sys.exit('mpv did not start')
    time.sleep(0.01)
ipc = socket.socket(socket.AF_UNIX)
ipc.connect(sock_path)
stream = ipc.makefile('r')

def send(*command):
    ipc.sendall((json.dumps({'command': list(command)}) + '\n').encode())

def wait_for(event):
    for line in stream:
        if json.loads(line).get('event') == event:
            return True
    return False

wait_for('playback-restart')
send('set_property', 'pause', True)
for target in targets:
    start = time.monotonic()
    send('seek', '%.3f' % (target / 1000), 'absolute+exact')
    wait_for('playback-restart')
    print('seek-ms %d %d' % (target, round((time.monotonic() - start) * 1000)), flush=True)
send('quit')
mpv.wait()
