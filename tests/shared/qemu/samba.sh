# Sourced by the guest scripts: Samba serving a tmpfs at /srv/smb as
# //127.0.0.1/share, user root with password pw.
#   start_samba MIN_PROTOCOL
start_samba() {
  mkdir -p /srv/smb /etc/samba
  mount -t tmpfs tmpfs /srv/smb
  cat >/etc/samba/smb.conf <<CONF
[global]
  server role = standalone server
  disable netbios = yes
  smb ports = 445
  server min protocol = $1
  log file = /var/log/samba/%m.log
[share]
  path = /srv/smb
  read only = no
  force user = root
CONF
  printf 'pw\npw\n' | smbpasswd -a -s root >/dev/null || say "smbpasswd failed"
  smbd -D || say "smbd did not start"
}
