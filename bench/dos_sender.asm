; A DOS program that sends on COM1 at 115200 8N1 as fast as THRE allows, polling, forever.
; nasm -f bin -o SEND.COM dos_sender.asm
        org     100h

COM1    equ     3F8h

start:  mov     dx, COM1 + 3            ; LCR: divisor latch
        mov     al, 80h
        out     dx, al
        mov     dx, COM1                ; divisor 1: 115200
        mov     al, 1
        out     dx, al
        inc     dx
        xor     al, al
        out     dx, al
        mov     dx, COM1 + 3            ; 8N1
        mov     al, 03h
        out     dx, al
        mov     dx, COM1 + 1            ; no interrupts
        xor     al, al
        out     dx, al
        mov     dx, COM1 + 4            ; DTR and RTS
        mov     al, 03h
        out     dx, al
        xor     bl, bl
again:  mov     dx, COM1 + 5            ; LSR
thre:   in      al, dx
        test    al, 20h                 ; THRE
        jz      thre
        mov     dx, COM1
        mov     al, bl
        out     dx, al
        inc     bl
        jmp     again
