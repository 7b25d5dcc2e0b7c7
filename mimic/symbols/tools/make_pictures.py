#!/usr/bin/env python3
"""Writes PixelEdit's window and dialog pictures (pict/*) from the layouts below."""
import os

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, '..', 'pict')


def chunk(v):
    """The first piece of a value: at most 18 characters, never ending in a space (the picture
    reader drops a line's trailing spaces, which took the space out of "PNG (.png)")."""
    n = min(18, len(v))
    while n > 1 and v[n - 1] in ' \t':
        n -= 1
    return v[:n]


def record(cls, level, name, **keys):
    lines = [cls, str(level), name]
    for k, v in keys.items():
        key = {'text': '3011'}.get(k, k)
        v = str(v)
        lines.append(key)
        lines.append(chunk(v))
        v = v[len(lines[-1]):]
        while v:
            lines.append('+')
            lines.append(chunk(v))
            v = v[len(lines[-1]):]
    return lines


def write(name, records):
    os.makedirs(OUT, exist_ok=True)
    with open(os.path.join(OUT, name), 'w', encoding='utf-8') as f:
        for r in records:
            f.write('\n'.join(r) + '\n')


def base():
    r = [record('PtWindow', 1, 'base', pos='0,0', dim='560,470', wtitle='PixelEdit')]
    r.append(record('PtMenuButton', 2, 'BtnFile', pos='4,4', dim='70,24', data='#30413@File',
                    text='Файл'))
    r.append(record('PtComboBox', 2, 'CbSymbLib', pos='80,4', dim='200,24',
                    items='System (система);Local (узел);User (пользователь)'))
    r.append(record('PtLabel', 2, 'LColor', pos='290,4', dim='50,24', data='#30414', text='Цвет'))
    r.append(record('PtButton', 2, 'Btn_Color', pos='340,4', dim='40,24', fill='0x000000'))
    r.append(record('PtButton', 2, 'btn_zoomin', pos='390,4', dim='30,24', text='+'))
    r.append(record('PtButton', 2, 'btn_zoomout', pos='424,4', dim='30,24', text='-'))
    x = 4
    for name, msg, text in [('BtnDraw', 30415, 'Рисовать'), ('BtnErase', 30416, 'Стереть'),
                            ('BtnFill', 30417, 'Залить'), ('BtnVerflip', 30418, 'Верх-низ'),
                            ('BtnHorflip', 30419, 'Зеркало'), ('BtnAclcRot', 30420, 'Влево'),
                            ('BtnClcRot', 30421, 'Вправо')]:
        r.append(record('PtButton', 2, name, pos=f'{x},32', dim='76,24', data=f'#{msg}',
                        text=text))
        x += 78
    r.append(record('PtLabel', 2, 'LSize', pos='4,60', dim='60,24', data='#30422', text='Размер'))
    r.append(record('PtNumericInteger', 2, 'GridSize_X', pos='66,60', dim='70,24'))
    r.append(record('PtLabel', 2, 'LTimes', pos='138,60', dim='14,24', text='x'))
    r.append(record('PtNumericInteger', 2, 'GridSize_Y', pos='152,60', dim='70,24'))
    r.append(record('PtButton', 2, 'Set_new_size', pos='226,60', dim='90,24', data='#30423',
                    text='Изменить'))
    r.append(record('PtLabel', 2, 'Gridpos_X', pos='324,60', dim='70,24', text=''))
    r.append(record('PtLabel', 2, 'Gridpos_Y', pos='396,60', dim='70,24', text=''))
    r.append(record('PtLabel', 2, 'Sym_name', pos='4,88', dim='552,22', text=''))
    r.append(record('PtScrollContainer', 2, 'GridArea', pos='4,112', dim='552,354',
                    fill='0xC0C0C0'))
    r.append(record('PtRaw', 3, 'DrawArea', pos='0,0', dim='16,16'))
    write('base.wgtw', r)


def new_dlg():
    r = [record('PtWindow', 1, 'NewDlg', pos='0,0', dim='360,170', data='#30425',
                wtitle='Новое изображение')]
    r.append(record('PtLabel', 2, 'LType', pos='8,8', dim='90,24', data='#30426', text='Тип'))
    r.append(record('PtComboBox', 2, 'CbImageType', pos='100,8', dim='250,24',
                    items='24-bit/pixel direct color;32-bit/pixel direct color;'
                          '256 color palette (qnxw)'))
    r.append(record('PtLabel', 2, 'LFormat', pos='8,38', dim='90,24', data='#30427', text='Формат'))
    r.append(record('PtComboBox', 2, 'CbImageFormat', pos='100,38', dim='250,24',
                    items='Bitmap (.bmp);PNG (.png);GIF (.gif)'))
    r.append(record('PtLabel', 2, 'LWidth', pos='8,68', dim='90,24', data='#30428', text='Ширина'))
    r.append(record('PtNumericInteger', 2, 'NiImageWidth', pos='100,68', dim='80,24'))
    r.append(record('PtLabel', 2, 'LHeight', pos='190,68', dim='70,24', data='#30429', text='Высота'))
    r.append(record('PtNumericInteger', 2, 'NiImageHeight', pos='262,68', dim='80,24'))
    r.append(record('PtButton', 2, 'BtnApply_NewDlg', pos='60,120', dim='110,28', data='#30430',
                    text='Создать'))
    r.append(record('PtButton', 2, 'BtnCancel_NewDlg', pos='190,120', dim='110,28', data='#30392',
                    text='Отмена'))
    write('NewDlg.wgtd', r)


def save_dlg():
    r = [record('PtWindow', 1, 'SaveDlg', pos='0,0', dim='440,330', data='#30431',
                wtitle='Сохранить символ')]
    r.append(record('PtLabel', 2, 'LGroups', pos='8,8', dim='200,22', data='#29101', text='Группа'))
    r.append(record('PtText', 2, 'EbGroupName', pos='8,32', dim='200,24'))
    r.append(record('PtList', 2, 'LstGroups', pos='8,60', dim='200,220'))
    r.append(record('PtLabel', 2, 'LSymbols', pos='226,8', dim='200,22', data='#29871', text='Символ'))
    r.append(record('PtText', 2, 'EbSymbName', pos='226,32', dim='200,24'))
    r.append(record('PtList', 2, 'LstSymbols', pos='226,60', dim='200,220'))
    r.append(record('PtButton', 2, 'BtnApply', pos='100,290', dim='110,28', text='Сохранить'))
    r.append(record('PtButton', 2, 'BtnCancel', pos='230,290', dim='110,28', data='#30392', text='Отмена'))
    write('SaveDlg.wgtd', r)


if __name__ == '__main__':
    base()
    new_dlg()
    save_dlg()
